#include "core/text/display_width.h"

#include <cstdint>

namespace mt {
namespace {

// The next code point of `s` from `at`; a broken sequence reads as one
// column-wide byte so a bad text still lines up.
uint32_t NextCodePoint(std::string_view s, size_t& at) {
  const auto c = static_cast<unsigned char>(s[at]);
  size_t n = 1;
  uint32_t cp = c;
  if (c >= 0xF0 && c < 0xF8) {
    n = 4;
    cp = c & 0x07u;
  } else if (c >= 0xE0) {
    n = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xC0) {
    n = 2;
    cp = c & 0x1Fu;
  }
  if (n > 1) {
    if (at + n > s.size()) {
      ++at;
      return 0xFFFD;
    }
    for (size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[at + k]);
      if ((b & 0xC0) != 0x80) {
        ++at;
        return 0xFFFD;
      }
      cp = (cp << 6) | (b & 0x3Fu);
    }
  }
  at += n;
  return cp;
}

bool IsWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) ||   // Hangul initial consonants
         (cp >= 0x2E80 && cp <= 0x303E) ||   // CJK radicals, ideographic description, CJK punctuation
         (cp >= 0x3041 && cp <= 0xA4CF) ||   // kana, bopomofo, CJK ideographs, Yi
         (cp >= 0xAC00 && cp <= 0xD7A3) ||   // Hangul syllables
         (cp >= 0xF900 && cp <= 0xFAFF) ||   // CJK compatibility ideographs
         (cp >= 0xFE30 && cp <= 0xFE4F) ||   // CJK compatibility forms
         (cp >= 0xFF00 && cp <= 0xFF60) ||   // full-width forms
         (cp >= 0xFFE0 && cp <= 0xFFE6) ||   // full-width signs
         (cp >= 0x20000 && cp <= 0x3FFFD);   // CJK extension planes
}

bool IsZeroWidth(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || cp == 0x200B || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F);
}

}  // namespace

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t at = 0; at < utf8.size();) {
    const uint32_t cp = NextCodePoint(utf8, at);
    width += IsZeroWidth(cp) ? 0 : IsWide(cp) ? 2 : 1;
  }
  return width;
}

std::string PadToWidth(std::string_view text, size_t width) {
  std::string out(text);
  const size_t shown = DisplayWidth(text);
  if (shown < width) out.append(width - shown, ' ');
  return out;
}

}  // namespace mt
