#pragma once
// A language-dependent text: Simplified Chinese, Traditional Chinese,
// English, picked by the interface language. Texts are UTF-8 in the
// program; files for spreadsheets are converted to GBK when written.
#include <string_view>

#include "core/text/language.h"

namespace mt {

struct TextTriple {
  const char* key;
  const char* zhCN;
  const char* zhTW;
  const char* en;
};

inline std::string_view Pick(const TextTriple& t, Language lang) {
  switch (lang) {
    case kLangTraditional: return t.zhTW;
    case kLangEnglish: return t.en;
    default: return t.zhCN;
  }
}

}  // namespace mt
