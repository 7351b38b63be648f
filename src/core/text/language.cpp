#include "core/text/language.h"

#include <cctype>
#include <string>

namespace mt {

std::string_view LanguageCode(Language lang) {
  switch (lang) {
    case Language::kTraditional: return "zh-TW";
    case Language::kEnglish: return "en";
    default: return "zh-CN";
  }
}

std::optional<Language> ParseLanguage(std::string_view text) {
  std::string t;
  for (char c : text) t += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Name {
    const char* text;
    Language lang;
  };
  static constexpr Name kNames[] = {
      {"0", Language::kSimplified},  {"1", Language::kTraditional}, {"2", Language::kEnglish},
      {"zh-cn", Language::kSimplified}, {"zh-sg", Language::kSimplified}, {"zh-hans", Language::kSimplified},
      {"zh-tw", Language::kTraditional}, {"zh-hk", Language::kTraditional}, {"zh-mo", Language::kTraditional},
      {"zh-hant", Language::kTraditional}, {"en", Language::kEnglish},
  };
  for (const Name& n : kNames) {
    if (t == n.text) return n.lang;
  }
  // "en-US", "en_GB" and the like.
  if (t.size() > 3 && t.compare(0, 3, "en-") == 0) return Language::kEnglish;
  return std::nullopt;
}

}  // namespace mt
