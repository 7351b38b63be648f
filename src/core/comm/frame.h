#pragma once
// Register protocol frames (start 0xDD, end 0x77). Pure functions, no I/O:
// the simulated board and the tests use them as they are.
#include <cstdint>
#include <span>
#include <vector>

#include "core/comm/checksum.h"

namespace mt {

inline constexpr uint8_t kFrameStart = 0xDD;
inline constexpr uint8_t kFrameEnd = 0x77;
inline constexpr uint8_t kCommandRead = 0xA5;
inline constexpr uint8_t kCommandWrite = 0x5A;
inline constexpr uint8_t kStatusErrorBit = 0x80;
// Largest data length a reply may declare; more makes the attempt fail.
inline constexpr size_t kMaxReplyData = 100;
// Largest data length a write request carries.
inline constexpr size_t kMaxWriteData = 127;

// DD, address, command, register, n, data, checksum hi, lo, 77.
std::vector<uint8_t> BuildRequest(uint8_t address, uint8_t command, uint8_t reg,
                                  std::span<const uint8_t> data = {});
inline std::vector<uint8_t> BuildReadRequest(uint8_t address, uint8_t reg) {
  return BuildRequest(address, kCommandRead, reg);
}
std::vector<uint8_t> BuildWordWriteRequest(uint8_t address, uint8_t reg, uint16_t value);

// Reply frame as the board sends it: DD, two header bytes (address and
// register), status, m, data, checksum hi, lo, 77: m + 8 bytes.
std::vector<uint8_t> BuildReply(uint8_t address, uint8_t reg, uint8_t status,
                                std::span<const uint8_t> data);

// A complete reply (m + 8 bytes) is accepted when the status bit 7 is clear
// and the checksum over offsets 1 .. 4 + m matches. Start, header and end
// bytes are not compared.
bool ReplyChecksumMatches(std::span<const uint8_t> reply);
// The same check of a reply laid out with `m` data bytes, whatever its
// length byte says (a word read takes two data bytes).
bool ReplyChecksumMatches(std::span<const uint8_t> reply, size_t m);
bool ReplyAccepted(std::span<const uint8_t> reply);

// BCD of a decimal 0..99: tens * 16 + units.
inline uint8_t ToBcd(int value) { return static_cast<uint8_t>((value / 10) * 16 + value % 10); }
inline int FromBcd(uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

}  // namespace mt
