#pragma once
// The interface language. Its number is what "Comfig.ini" stores under
// "YuYuan" and what the old option values meant (0, 1, 2); its code is what
// a person types (`--lang zh-TW`) and what file names carry.
#include <cstdint>
#include <optional>
#include <string_view>

namespace mt {

enum class Language : uint8_t {
  kSimplified = 0,   // Simplified Chinese
  kTraditional = 1,  // Traditional Chinese
  kEnglish = 2,
};

inline constexpr Language kLangSimplified = Language::kSimplified;
inline constexpr Language kLangTraditional = Language::kTraditional;
inline constexpr Language kLangEnglish = Language::kEnglish;
inline constexpr Language kAllLanguages[] = {Language::kSimplified, Language::kTraditional, Language::kEnglish};

// The stored number of a language.
constexpr int LanguageIndex(Language lang) { return static_cast<int>(lang); }
// A stored number as a language; a number outside 0..2 counts as Simplified
// Chinese, as the settings file has always read it.
constexpr Language LanguageFromIndex(int index) {
  return (index < 0 || index > 2) ? Language::kSimplified : static_cast<Language>(index);
}
// "zh-CN", "zh-TW", "en".
std::string_view LanguageCode(Language lang);
// What a person may type: "0", "1", "2", or a code ("en", "zh-CN", "zh-TW";
// any case, '_' for '-'; "zh-HK"/"zh-MO" read as Traditional, "zh-SG" as
// Simplified). nullopt for anything else.
std::optional<Language> ParseLanguage(std::string_view text);

}  // namespace mt
