#pragma once
// A language-dependent text: Simplified Chinese, Traditional Chinese,
// English, picked by the language index (0, 1, 2). Texts are UTF-8 in the
// program; files for spreadsheets are converted to GBK when written.
#include <string_view>

namespace mt {

inline constexpr int kLangSimplified = 0;
inline constexpr int kLangTraditional = 1;
inline constexpr int kLangEnglish = 2;

struct TextTriple {
  const char* key;
  const char* zhCN;
  const char* zhTW;
  const char* en;
};

// An index outside 0..2 counts as 0.
inline int NormalizeLanguage(int lang) { return (lang < 0 || lang > 2) ? 0 : lang; }

inline std::string_view Pick(const TextTriple& t, int lang) {
  switch (NormalizeLanguage(lang)) {
    case kLangTraditional: return t.zhTW;
    case kLangEnglish: return t.en;
    default: return t.zhCN;
  }
}

}  // namespace mt
