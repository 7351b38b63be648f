#pragma once
// Small Intel HEX files built in the test: records with their checksums,
// and whole programs laid out at a flash address.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/firmware/chip_family.h"

namespace mt::test {

inline std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data,
                             const char* lineEnd = "\r\n") {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string out = ":";
  char hex[3];
  for (uint8_t b : bytes) {
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
  }
  std::snprintf(hex, sizeof hex, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return out + hex + lineEnd;
}

inline std::string HexData(uint16_t address, const std::vector<uint8_t>& data, const char* lineEnd = "\r\n") {
  return HexRecord(0, address, data, lineEnd);
}
// Extended linear address (type 04): the upper 16 address bits.
inline std::string HexLinear(uint16_t upper, const char* lineEnd = "\r\n") {
  return HexRecord(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)}, lineEnd);
}
// Extended segment address (type 02): base = segment * 16.
inline std::string HexSegment(uint16_t segment, const char* lineEnd = "\r\n") {
  return HexRecord(2, 0, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment & 0xFF)}, lineEnd);
}
inline const std::string kHexEnd = ":00000001FF\r\n";

// Reproducible bytes that are not all alike.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 7) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random() & 0xFF);
  return bytes;
}

// Flash address of image offset 0 for each chip family.
// A chip family named by its place in the chip list, as --chip and the
// simulated board's options take it: test tables stay plain numbers.
struct Chip {
  int index;
  constexpr Chip(int i) : index(i) {}
  constexpr Chip(ChipFamily family) : index(ChipFamilyIndex(family)) {}
  constexpr operator ChipFamily() const { return static_cast<ChipFamily>(index); }
  constexpr operator int() const { return index; }
};

inline constexpr uint32_t kFamilyFlashStart[] = {0x0000, 0x8800, 0x9000, 0x08004000, 0x0000, 0x2000};

enum class UpperRecords { kLinear, kSegment };

// `bytes` at flash address `start`, `perRecord` bytes a record, with an
// extended address record wherever the upper 16 bits change (none while
// they stay 0 and `start` is below 64 KiB), and the end record.
inline std::string HexProgram(uint32_t start, const std::vector<uint8_t>& bytes, size_t perRecord = 16,
                              UpperRecords upper = UpperRecords::kLinear, const char* lineEnd = "\r\n") {
  std::string out;
  uint32_t currentUpper = 0;
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t address = start + static_cast<uint32_t>(i);
    const uint32_t up = address >> 16;
    if (up != currentUpper) {
      out += upper == UpperRecords::kLinear ? HexLinear(static_cast<uint16_t>(up), lineEnd)
                                            : HexSegment(static_cast<uint16_t>(up << 12), lineEnd);
      currentUpper = up;
    }
    // Records never cross a 64 KiB boundary.
    const size_t take = std::min({perRecord, bytes.size() - i, static_cast<size_t>(0x10000 - (address & 0xFFFF))});
    out += HexData(static_cast<uint16_t>(address & 0xFFFF),
                   std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(i + take)),
                   lineEnd);
    i += take;
  }
  return out + ":00000001FF" + lineEnd;
}

}  // namespace mt::test
