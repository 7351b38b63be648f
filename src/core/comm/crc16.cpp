/*
 * Computes the bitwise, right-shifting CRC-16 starting from 0xFFFF, and appends or checks it in
 * either byte order.
 */
#include "core/comm/crc16.h"

#include <algorithm>

#include "core/comm/byte_order.h"

namespace mt {

uint16_t Crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    // Each byte enters at the low end, then eight shifts fold in 0xA001 whenever a 1 bit drops
    // out.
    crc ^= b;
    for (int i = 0; i < 8; ++i) {
      const bool carry = (crc & 1u) != 0;
      crc = static_cast<uint16_t>(crc >> 1);
      if (carry) crc ^= 0xA001;
    }
  }
  // With no bytes, the start value 0xFFFF is returned unchanged.
  return crc;
}

void AppendCrc16(std::vector<uint8_t>& frame, size_t from, CrcOrder order) {
  const uint16_t crc = Crc16(std::span<const uint8_t>(frame).subspan(std::min(from, frame.size())));
  if (order == CrcOrder::kHighFirst) {
    AppendBe16(frame, crc);
  } else {
    // For low byte first, a CRC of 0x1234 appends 34 and then 12.
    frame.push_back(LowByte(crc));
    frame.push_back(HighByte(crc));
  }
}

bool Crc16Matches(std::span<const uint8_t> checked, CrcOrder order) {
  if (checked.size() < 2) return false;
  const size_t covered = checked.size() - 2;
  const uint16_t crc = Crc16(checked.first(covered));
  // The last two bytes are read in the order passed, so that order must match the one the frame
  // was built with.
  const uint16_t sent = order == CrcOrder::kHighFirst ? WordOf(checked[covered], checked[covered + 1])
                                                      : WordOf(checked[covered + 1], checked[covered]);
  return crc == sent;
}

}  // namespace mt
