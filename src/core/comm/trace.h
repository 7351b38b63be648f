#pragma once
// Wire trace: a hex dump of every frame sent and received, off by default
// (bmsctl --trace turns it on). The only place in core that prints.
#include <cstdint>
#include <span>
#include <string>

namespace mt {

void SetTraceEnabled(bool on);
bool TraceEnabled();
void TraceBytes(const char* direction, std::span<const uint8_t> bytes);
std::string HexString(std::span<const uint8_t> bytes);

// While a TraceMask lives, frames sent from this thread show the data bytes
// [offset, offset + length) of the register frame (the bytes after its
// 5-byte head) as "**": secrets such as passwords never reach the trace.
class TraceMask {
 public:
  TraceMask(size_t dataOffset, size_t length);
  ~TraceMask();
  TraceMask(const TraceMask&) = delete;
  TraceMask& operator=(const TraceMask&) = delete;

 private:
  size_t previousOffset_;
  size_t previousLength_;
};
// The trace text of a sent frame under the current mask.
std::string MaskedTxString(std::span<const uint8_t> frame);

}  // namespace mt
