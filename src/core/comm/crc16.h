#pragma once
// CRC-16 of the MODBUS-style frames: reflected polynomial 0xA001, initial
// 0xFFFF, no final XOR. The parallel-mode query and the Modbus register test
// send it low byte first; the boot loader's CRC packets high byte first.
// The tool and the simulated board build and check every such frame with
// these.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mt {

enum class CrcOrder : uint8_t { kLowFirst, kHighFirst };

uint16_t Crc16(std::span<const uint8_t> bytes);
// Appends the CRC of frame[from ..] in `order`.
void AppendCrc16(std::vector<uint8_t>& frame, size_t from, CrcOrder order);
// True when the last two bytes of `checked` hold the CRC of the bytes before
// them in `order`; false for fewer than two bytes.
bool Crc16Matches(std::span<const uint8_t> checked, CrcOrder order);

}  // namespace mt
