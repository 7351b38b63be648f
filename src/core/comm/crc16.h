#pragma once
// CRC-16 of the MODBUS-style frames: reflected polynomial 0xA001, initial
// 0xFFFF, no final XOR; sent low byte first.
#include <cstdint>
#include <span>

namespace mt {

uint16_t Crc16(std::span<const uint8_t> bytes);

}  // namespace mt
