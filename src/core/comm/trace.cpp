#include "core/comm/trace.h"

#include <atomic>
#include <cstdio>

namespace mt {
namespace {
std::atomic<bool> g_trace{false};
// The masked range of the frames this thread sends; length 0 = none.
constexpr size_t kFrameHead = 5;
thread_local size_t t_maskOffset = 0;
thread_local size_t t_maskLength = 0;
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

TraceMask::TraceMask(size_t dataOffset, size_t length)
    : previousOffset_(t_maskOffset), previousLength_(t_maskLength) {
  t_maskOffset = dataOffset;
  t_maskLength = length;
}

TraceMask::~TraceMask() {
  t_maskOffset = previousOffset_;
  t_maskLength = previousLength_;
}

std::string MaskedTxString(std::span<const uint8_t> frame) {
  std::string text = HexString(frame);
  if (t_maskLength == 0) return text;
  // Byte i of the frame sits at text offset 3 * i.
  auto hide = [&](size_t i) {
    text[3 * i] = '*';
    text[3 * i + 1] = '*';
  };
  for (size_t k = 0; k < t_maskLength && kFrameHead + t_maskOffset + k < frame.size(); ++k) {
    hide(kFrameHead + t_maskOffset + k);
  }
  // The checksum is a sum over the secret too: hide it as well.
  if (frame.size() >= kFrameHead + 3) {
    hide(frame.size() - 3);
    hide(frame.size() - 2);
  }
  return text;
}

void TraceBytes(const char* direction, std::span<const uint8_t> bytes) {
  if (!g_trace.load()) return;
  const bool sent = direction[0] == 'T';
  const std::string text = sent ? MaskedTxString(bytes) : HexString(bytes);
  std::fprintf(stderr, "[wire] %s %s\n", direction, text.c_str());
}

}  // namespace mt
