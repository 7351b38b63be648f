/*
 * Computes, appends and checks the two's-complement 16-bit byte-sum check.
 */
#include "core/comm/checksum.h"

#include <algorithm>

#include "core/comm/byte_order.h"

namespace mt {

uint16_t FrameChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  // The outer mask makes a sum of 0 give 0 rather than 0x10000. For example, bytes 01 02 sum to 3
  // and give 0xFFFD.
  return static_cast<uint16_t>((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

void AppendChecksum(std::vector<uint8_t>& frame, size_t from) {
  // A start past the end is clamped, giving the sum of no bytes (0) instead of reading out of
  // range.
  const uint16_t sum = FrameChecksum(std::span<const uint8_t>(frame).subspan(std::min(from, frame.size())));
  AppendBe16(frame, sum);
}

bool ChecksumMatches(std::span<const uint8_t> checked) {
  if (checked.size() < 2) return false;
  const size_t covered = checked.size() - 2;
  return FrameChecksum(checked.first(covered)) == ReadBe16(&checked[covered]);
}

}  // namespace mt
