#pragma once
// Byte order on the board's line: every word and long goes high byte (high
// word) first. The one exception, the CRC-16 of the Modbus-style frames,
// is written and checked in crc16.h. Every reader and writer of wire data,
// in the tool and in the simulated board, goes through these.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mt {

constexpr uint8_t HighByte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
constexpr uint8_t LowByte(uint16_t value) { return static_cast<uint8_t>(value & 0xFF); }
constexpr uint16_t HighWord(uint32_t value) { return static_cast<uint16_t>(value >> 16); }
constexpr uint16_t LowWord(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// A word from its two bytes, a long from its two words.
constexpr uint16_t WordOf(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }
constexpr uint32_t LongOf(uint16_t high, uint16_t low) { return static_cast<uint32_t>(high) << 16 | low; }

// The word at `p` (two bytes, high first).
constexpr uint16_t ReadBe16(const uint8_t* p) { return WordOf(p[0], p[1]); }
// The word at `offset` of `data`; bytes past its end read as 0, so a short
// reply's missing fields come out as 0 and nothing is read beyond it.
constexpr uint16_t ReadBe16(std::span<const uint8_t> data, size_t offset) {
  const uint8_t high = offset < data.size() ? data[offset] : 0;
  const uint8_t low = offset + 1 < data.size() ? data[offset + 1] : 0;
  return WordOf(high, low);
}
// The long at `p` (four bytes, high first).
constexpr uint32_t ReadBe32(const uint8_t* p) { return LongOf(ReadBe16(p), ReadBe16(p + 2)); }

constexpr void WriteBe16(uint8_t* at, uint16_t value) {
  at[0] = HighByte(value);
  at[1] = LowByte(value);
}
inline void AppendBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(HighByte(value));
  out.push_back(LowByte(value));
}
inline void AppendBe32(std::vector<uint8_t>& out, uint32_t value) {
  AppendBe16(out, HighWord(value));
  AppendBe16(out, LowWord(value));
}

}  // namespace mt
