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

// The interface language of a POSIX locale name ("zh_CN.UTF-8",
// "zh_TW.Big5", "en_GB", "C") or a Windows one ("zh-HK", "zh-Hant-TW"):
// Chinese of mainland China or Singapore (or bare "zh", "zh-Hans") reads
// Simplified, of Taiwan, Hong Kong or Macau ("zh-Hant") Traditional; any
// other locale, and none, English.
Language LanguageFromLocale(std::string_view locale);
// The language of the messages locale as a program sees it: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty (`lcAll` and the
// others as the environment holds them, nullptr when unset).
Language LanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang);
// This process's: its environment, and on Windows, where those are rarely
// set, the user's locale. A first run (no language stored yet) speaks it.
Language SystemLanguage();

}  // namespace mt
