#include "core/comm/trace.h"

#include <atomic>
#include <cstdio>

namespace mt {
namespace {
std::atomic<bool> g_trace{false};
}

void SetTraceEnabled(bool on) { g_trace.store(on); }
bool TraceEnabled() { return g_trace.load(); }

std::string HexString(std::span<const uint8_t> bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text.push_back(' ');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

void TraceBytes(const char* direction, std::span<const uint8_t> bytes) {
  if (!g_trace.load()) return;
  std::fprintf(stderr, "[wire] %s %s\n", direction, HexString(bytes).c_str());
}

}  // namespace mt
