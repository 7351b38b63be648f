// The interface language: what a person types for it, and the language a
// first run takes from the system locale before any is stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/comm/link_settings.h"
#include "core/text/language.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// Digits 0 to 2 are language indices. Codes are matched case-insensitively, with either '-' or '_'
// as the separator. zh-SG maps to Simplified and zh-HK to Traditional. An unknown index or code,
// or an empty string, gives nullopt.
TEST(Language, TypedNamesAndNumbers) {
  struct Case {
    const char* text;
    std::optional<Language> lang;
  };
  const Case cases[] = {
      {"0", kLangSimplified},    {"1", kLangTraditional}, {"2", kLangEnglish},    {"en", kLangEnglish},
      {"EN_us", kLangEnglish},   {"zh-CN", kLangSimplified}, {"zh_tw", kLangTraditional},
      {"zh-HK", kLangTraditional}, {"zh-SG", kLangSimplified}, {"3", std::nullopt}, {"fr", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLanguage(c.text), c.lang) << '"' << c.text << '"';
  // Every code that LanguageCode produces must parse back to the same language.
  for (Language lang : kAllLanguages) EXPECT_EQ(ParseLanguage(LanguageCode(lang)), lang);
}

// A zh locale with region TW, HK or MO, or with the Hant script, maps to Traditional. Any other zh
// locale, including a bare "zh", maps to Simplified. Every other locale, including C, POSIX and
// the empty name, maps to English. Encoding suffixes and @modifiers do not change the result.
TEST(Language, FromTheLocaleName) {
  struct Case {
    const char* locale;
    Language lang;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", kLangSimplified},
      {"zh_CN.GB18030", kLangSimplified},
      {"zh_SG.UTF-8", kLangSimplified},
      {"zh_CN", kLangSimplified},
      {"zh", kLangSimplified},
      {"zh-Hans-CN", kLangSimplified},
      {"zh_TW.UTF-8", kLangTraditional},
      {"zh_TW.Big5", kLangTraditional},
      {"zh_HK.UTF-8", kLangTraditional},
      {"zh_MO.UTF-8", kLangTraditional},
      {"zh-TW", kLangTraditional},
      {"zh-Hant-HK", kLangTraditional},
      {"zh_HK.UTF-8@stroke", kLangTraditional},
      {"en_US.UTF-8", kLangEnglish},
      {"en_GB", kLangEnglish},
      {"de_DE.UTF-8", kLangEnglish},
      {"ja_JP.UTF-8", kLangEnglish},
      {"C", kLangEnglish},
      {"C.UTF-8", kLangEnglish},
      {"POSIX", kLangEnglish},
      {"", kLangEnglish},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.lang) << '"' << c.locale << '"';
}

TEST(Language, FromTheEnvironmentInPosixOrder) {
  struct Case {
    const char* name;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {"LC_ALL wins", "zh_TW.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", kLangTraditional},
      {"then LC_MESSAGES", nullptr, "zh_CN.UTF-8", "en_US.UTF-8", kLangSimplified},
      {"an empty LC_ALL does not count", "", nullptr, "zh_HK.UTF-8", kLangTraditional},
      {"then LANG", nullptr, nullptr, "zh_MO.UTF-8", kLangTraditional},
      {"nothing set", nullptr, nullptr, nullptr, kLangEnglish},
  };
  // The variables are tried in the order LC_ALL, LC_MESSAGES, LANG, and the first one that is set
  // and non-empty decides. A nullptr means the variable is unset.
  for (const Case& c : cases) EXPECT_EQ(LanguageFromEnvironment(c.lcAll, c.lcMessages, c.lang), c.expected) << c.name;
}

// The third argument of setenv makes an existing value be overwritten, so the test value always
// takes effect.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

void UnsetVariable(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");  // an empty value removes it
#else
  ::unsetenv(name);
#endif
}

// Sets the three locale variables for one test and puts them back after.
class LocaleEnvironment {
 public:
  // All three variables are saved and cleared before LANG is set. Otherwise an LC_ALL or
  // LC_MESSAGES already set in the test process would override LANG and change the result.
  explicit LocaleEnvironment(const char* lang) {
    for (size_t i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
      UnsetVariable(kNames[i]);
    }
    SetVariable("LANG", lang);
  }
  // Variables that were absent before the test are unset rather than set to empty, because an
  // empty value is treated differently by the language lookup.
  ~LocaleEnvironment() {
    for (size_t i = 0; i < 3; ++i) {
      if (saved_[i]) SetVariable(kNames[i], saved_[i]->c_str());
      else UnsetVariable(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // nullopt here records that a variable was absent, which is different from a variable that held
  // an empty string.
  std::optional<std::string> saved_[3];
};

TEST(FirstRunLanguage, TheLocaleUntilALanguageIsStored) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/Comfig.ini";
  // This guard must exist before the first LoadLinkSettings call, which reads the locale. It lives
  // until the end of the test.
  const LocaleEnvironment locale("zh_TW.UTF-8");

  // No file, then a file with a port but no language: the locale's.
  LinkSettings first = LoadLinkSettings(path);
  EXPECT_FALSE(first.languageStored);
  EXPECT_EQ(first.language, kLangTraditional);
  // A file that has the section but no language key still counts as no stored language, so the
  // locale still decides.
  std::ofstream(path) << "[SerilSet]\nCommPortName=/dev/ttyUSB0\n";
  EXPECT_EQ(LoadLinkSettings(path).language, kLangTraditional);

  // Stored once (as the app does with the link settings), it stays.
  first.language = kLangEnglish;
  // Once the language is saved, it is marked as stored and overrides the zh_TW locale when the
  // file is loaded again.
  ASSERT_TRUE(SaveLinkSettings(path, first));
  const LinkSettings next = LoadLinkSettings(path);
  EXPECT_TRUE(next.languageStored);
  EXPECT_EQ(next.language, kLangEnglish);
}

}  // namespace
}  // namespace mt
