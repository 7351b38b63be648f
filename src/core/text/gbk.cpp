/*
 * Converts between UTF-8 and GBK with iconv, one buffer at a time, marking each unconvertible or
 * truncated sequence and carrying on.
 */
#include "core/text/gbk.h"

#include <iconv.h>

#include <cerrno>

namespace mt {
namespace {

std::string Convert(std::string_view in, const char* to, const char* from, std::string_view bad) {
  iconv_t cd = ::iconv_open(to, from);
  // When iconv has no such conversion, the input comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[256];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      // Only the output buffer was full; what fitted is already appended, so conversion goes on.
      if (errno == E2BIG) continue;
      // Unconvertible or truncated sequence: mark it and skip one byte.
      out.append(bad);
      ++src;
      --srcLeft;
      // Skip UTF-8 continuation bytes of the same character.
      while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80 &&
             std::string_view(from) == "UTF-8") {
        ++src;
        --srcLeft;
      }
    }
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "GBK", "UTF-8", "?"); }
std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "UTF-8", "GBK", "\xEF\xBF\xBD"); }

}  // namespace mt
