/*
 * Maps between Language values and their stored numbers, typed codes and locale names.
 * SystemLanguage reads the environment, falls back to the user locale on Windows, and hands the
 * first set value to LanguageFromLocale.
 */
#include "core/text/language.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace mt {

std::string_view LanguageCode(Language lang) {
  switch (lang) {
    case Language::kTraditional: return "zh-TW";
    case Language::kEnglish: return "en";
    // Simplified and any value outside the enum end up here.
    default: return "zh-CN";
  }
}

std::optional<Language> ParseLanguage(std::string_view text) {
  std::string t;
  // Lowercases the text and turns '_' into '-', so "zh_TW" matches "zh-tw".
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

Language LanguageFromLocale(std::string_view locale) {
  // "ll_CC.codeset@modifier" or "ll-Script-CC": the parts before the codeset.
  const size_t end = locale.find_first_of(".@");
  // Starts with one empty part, so parts[0] exists even for an empty locale, which then reads as
  // English.
  std::vector<std::string> parts(1);
  for (char c : locale.substr(0, end)) {
    if (c == '_' || c == '-') parts.emplace_back();
    else parts.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // For example, "zh_TW.Big5" splits into zh and tw and reads Traditional; "zh-Hant-TW" stops at
  // hant; "zh_SG" and a bare "zh" find no marker and read Simplified.
  if (parts[0] != "zh") return Language::kEnglish;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p == "tw" || p == "hk" || p == "mo" || p == "hant") return Language::kTraditional;
  }
  return Language::kSimplified;
}

Language LanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    // An empty value counts as unset, and only the first set value is read, even when it is not
    // Chinese.
    if (value && *value) return LanguageFromLocale(value);
  }
  return Language::kEnglish;
}

Language SystemLanguage() {
  const char* lcAll = std::getenv("LC_ALL");
  const char* lcMessages = std::getenv("LC_MESSAGES");
  const char* lang = std::getenv("LANG");
#ifdef _WIN32
  auto unset = [](const char* v) { return !v || !*v; };
  // The user locale is asked for only when all three variables are unset or empty.
  if (unset(lcAll) && unset(lcMessages) && unset(lang)) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
      std::string narrow;
      for (const wchar_t* c = name; *c; ++c) narrow += static_cast<char>(*c < 0x80 ? *c : '?');
      return LanguageFromLocale(narrow);
    }
  }
#endif
  return LanguageFromEnvironment(lcAll, lcMessages, lang);
}

}  // namespace mt
