#pragma once
// Boot-loader packets (start 0xBB, end 0xCC). Pure functions, no I/O: the
// download operations build with them and the simulated boot loaders check
// with them.
//
// Sum-checked packet, always 38 bytes: BB, command, 0x20, 32 data bytes,
// checksum high, low (0x10000 - (command + length + data sum)), CC.
// CRC packet, L + 6 bytes: BB, command, L (0 when L is 256 or more), L data
// bytes, CRC-16/MODBUS over command, length byte and data, sent high byte
// first, CC.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/comm/transaction_error.h"

namespace mt {

inline constexpr uint8_t kBootStart = 0xBB;
inline constexpr uint8_t kBootEnd = 0xCC;
inline constexpr uint8_t kBootHandshake = 0x3A;  // handshake; block status query (sum-checked)
inline constexpr uint8_t kBootBlock = 0x30;      // block header (sum-checked); block or first quarter (CRC)
inline constexpr uint8_t kBootEndDownload = 0x3B;

inline constexpr size_t kSumData = 32;
inline constexpr size_t kSumPacketSize = kSumData + 6;
inline constexpr size_t kSumReplySize = 7;
inline constexpr size_t kCrcReplySize = 9;
inline constexpr size_t kReplyStatusOffset = 3;
inline constexpr uint8_t kReplyStatusOk = 0;

using SumData = std::array<uint8_t, kSumData>;

// The checksum is 0x10000 - (command + 0x20 + sum of the 32 data bytes),
// modulo 0x10000 (core/comm/checksum.h).
std::vector<uint8_t> BuildSumPacket(uint8_t command, std::span<const uint8_t> data);
// A whole 38-byte packet with its start, length, checksum and end in order.
bool SumPacketValid(std::span<const uint8_t> packet);

// The block header's 32 data bytes: family 0 carries the block number in
// one byte, families 1 and 2 in two; then the block checksum's low 16 bits.
SumData SumBlockHeader(int family, uint32_t block, uint32_t blockChecksum);

// The CRC is CRC-16/MODBUS over command, length byte and data, high byte
// first (core/comm/crc16.h).
std::vector<uint8_t> BuildCrcPacket(uint8_t command, std::span<const uint8_t> data);
// A whole packet of data length `dataLength`: start, CRC and end in order.
bool CrcPacketValid(std::span<const uint8_t> packet, size_t dataLength);

// Reply frames as the boot loaders send them: BB, command, then the data
// with the status first, the packet's own check, CC. Only the status byte
// at offset 3 is read by the tool.
std::vector<uint8_t> BuildSumReply(uint8_t command, uint8_t status);                        // 7 bytes
std::vector<uint8_t> BuildCrcReply(uint8_t command, uint8_t status, uint16_t block);  // 9 bytes

// What the tool makes of the bytes collected for a reply expected to hold
// `size` bytes: too few is no reply, a status other than 0 an error status.
TransactionError BootReplyError(std::span<const uint8_t> reply, size_t size);

}  // namespace mt
