/*
 * Builds and checks boot-loader frames as byte vectors: start byte, command, length byte, data, a
 * two-byte check over everything from the command on, then the end byte. Sum-checked packets
 * always carry exactly 32 data bytes, CRC packets carry the data as given, and replies reuse the
 * same framing.
 */
#include "core/firmware/boot_packets.h"

#include "core/comm/byte_order.h"
#include "core/comm/checksum.h"
#include "core/comm/crc16.h"

namespace mt {

std::vector<uint8_t> BuildSumPacket(uint8_t command, std::span<const uint8_t> data) {
  std::vector<uint8_t> packet;
  packet.reserve(kSumPacketSize);
  packet.push_back(kBootStart);
  packet.push_back(command);
  packet.push_back(static_cast<uint8_t>(kSumData));
  // Shorter data is padded with zeros, and bytes past the 32nd are dropped.
  for (size_t i = 0; i < kSumData; ++i) packet.push_back(i < data.size() ? data[i] : 0);
  AppendChecksum(packet, 1);
  packet.push_back(kBootEnd);
  return packet;
}

bool SumPacketValid(std::span<const uint8_t> p) {
  if (p.size() != kSumPacketSize || p[0] != kBootStart || p[2] != kSumData || p[37] != kBootEnd) return false;
  // Command, length and data, then the checksum.
  return ChecksumMatches(p.subspan(1, kSumData + 4));
}

SumData SumBlockHeader(int family, uint32_t block, uint32_t blockChecksum) {
  SumData header{};
  // BlockChecksum returns 0x10000 for a block whose sum is a multiple of 0x10000; this mask sends
  // that as 0x0000.
  const auto c = static_cast<uint16_t>(blockChecksum & 0xFFFF);
  size_t at = 0;
  if (family == 0) {
    // Family 0 keeps only the low byte (block 300 would go out as 0x2C); the bytes after the
    // checksum stay zero.
    header[at++] = static_cast<uint8_t>(block & 0xFF);
  } else {
    WriteBe16(&header[at], static_cast<uint16_t>(block & 0xFFFF));
    at += 2;
  }
  WriteBe16(&header[at], c);
  return header;
}

std::vector<uint8_t> BuildCrcPacket(uint8_t command, std::span<const uint8_t> data) {
  std::vector<uint8_t> packet;
  packet.reserve(data.size() + 6);
  packet.push_back(kBootStart);
  packet.push_back(command);
  // From 256 data bytes on, the length byte reads 0, so CrcPacketValid takes the expected length
  // from its caller instead.
  packet.push_back(data.size() < 256 ? static_cast<uint8_t>(data.size()) : 0);
  packet.insert(packet.end(), data.begin(), data.end());
  AppendCrc16(packet, 1, CrcOrder::kHighFirst);
  packet.push_back(kBootEnd);
  return packet;
}

bool CrcPacketValid(std::span<const uint8_t> p, size_t dataLength) {
  if (p.size() != dataLength + 6 || p[0] != kBootStart || p[p.size() - 1] != kBootEnd) return false;
  // Command, length byte and data, then the CRC.
  return Crc16Matches(p.subspan(1, dataLength + 4), CrcOrder::kHighFirst);
}

std::vector<uint8_t> BuildSumReply(uint8_t command, uint8_t status) {
  std::vector<uint8_t> reply = {kBootStart, command, 1, status};
  AppendChecksum(reply, 1);
  reply.push_back(kBootEnd);
  return reply;
}

std::vector<uint8_t> BuildCrcReply(uint8_t command, uint8_t status, uint16_t block) {
  const uint8_t data[] = {status, HighByte(block), LowByte(block)};
  return BuildCrcPacket(command, data);
}

TransactionError BootReplyError(std::span<const uint8_t> reply, size_t size) {
  // Longer replies pass, and neither the framing nor the check bytes are examined here.
  if (reply.size() < size) return TransactionError::kNoReply;
  return reply[kReplyStatusOffset] == kReplyStatusOk ? TransactionError::kNone : TransactionError::kErrorStatus;
}

}  // namespace mt
