#include "core/text/gbk.h"

// Windows: GBK is the system's code page 936. Characters are converted one
// at a time, so that a character GBK lacks, or a broken sequence, is marked
// on its own and the rest converts, exactly as the Linux build does. Code
// page 936 also maps GBK's user-defined areas to the private-use characters
// (U+E000 to U+F8FF); GBK proper has no such characters, so neither does
// this conversion.
#include <windows.h>

#include <cstdint>

namespace mt {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool IsPrivateUse(uint32_t code) { return code >= 0xE000 && code <= 0xF8FF; }

// One character of UTF-8 at `at`: its code point and length; 0 length when
// the bytes there are no valid UTF-8 (a stray continuation byte, a lead
// byte without its continuation, an overlong form, a surrogate).
struct Decoded {
  uint32_t code = 0;
  size_t length = 0;
};

Decoded DecodeUtf8(std::string_view s, size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  size_t length = 0;
  uint32_t code = 0;
  uint32_t least = 0;
  if (c < 0x80) return {c, 1};
  if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F, least = 0x80;
  else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F, least = 0x800;
  else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07, least = 0x10000;
  else return {};
  if (at + length > s.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if (!IsContinuation(next)) return {};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The GBK bytes of one character, or false when GBK lacks it.
bool ToGbk(uint32_t code, std::string& out) {
  if (IsPrivateUse(code)) return false;
  wchar_t wide[2];
  int units = 1;
  if (code >= 0x10000) {
    wide[0] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    units = 2;
  } else {
    wide[0] = static_cast<wchar_t>(code);
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes, nullptr,
                                      &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.append(bytes, static_cast<size_t>(n));
  return true;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    const Decoded d = DecodeUtf8(utf8, at);
    if (d.length == 1) {
      out += static_cast<char>(d.code);
      ++at;
      continue;
    }
    if (d.length > 0 && ToGbk(d.code, out)) {
      at += d.length;
      continue;
    }
    // Unconvertible or broken: mark it and skip the character (a broken
    // sequence: its first byte and the continuation bytes after it).
    out += '?';
    ++at;
    while (at < utf8.size() && IsContinuation(static_cast<unsigned char>(utf8[at]))) ++at;
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  size_t at = 0;
  while (at < gbk.size()) {
    const auto lead = static_cast<unsigned char>(gbk[at]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++at;
      continue;
    }
    wchar_t wide[2];
    if (lead == 0x80) {
      // The euro sign, GBK's one single byte above ASCII.
      if (::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + at, 1, wide, 2) == 1) {
        AppendUtf8(out, wide[0]);
        ++at;
        continue;
      }
    } else if (lead <= 0xFE && at + 1 < gbk.size()) {
      const auto trail = static_cast<unsigned char>(gbk[at + 1]);
      const int n = (trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                        ? ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + at, 2, wide, 2)
                        : 0;
      if (n == 1 && !IsPrivateUse(wide[0])) {
        AppendUtf8(out, wide[0]);
        at += 2;
        continue;
      }
    }
    // Not GBK: mark it and go on with the next byte.
    out += kReplacement;
    ++at;
  }
  return out;
}

}  // namespace mt
