#include "core/firmware/boot_packets.h"

#include "core/comm/crc16.h"

namespace mt {
namespace {

void PutBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

}  // namespace

uint16_t SumPacketChecksum(uint8_t command, std::span<const uint8_t> data) {
  uint32_t sum = command + static_cast<uint32_t>(kSumData);
  for (uint8_t b : data) sum += b;
  return static_cast<uint16_t>((0x10000 - (sum & 0xFFFF)) & 0xFFFF);
}

std::vector<uint8_t> BuildSumPacket(uint8_t command, std::span<const uint8_t> data) {
  std::vector<uint8_t> packet;
  packet.reserve(kSumPacketSize);
  packet.push_back(kBootStart);
  packet.push_back(command);
  packet.push_back(static_cast<uint8_t>(kSumData));
  for (size_t i = 0; i < kSumData; ++i) packet.push_back(i < data.size() ? data[i] : 0);
  PutBe16(packet, SumPacketChecksum(command, std::span(packet).subspan(3, kSumData)));
  packet.push_back(kBootEnd);
  return packet;
}

bool SumPacketValid(std::span<const uint8_t> p) {
  if (p.size() != kSumPacketSize || p[0] != kBootStart || p[2] != kSumData || p[37] != kBootEnd) return false;
  const uint16_t sum = SumPacketChecksum(p[1], p.subspan(3, kSumData));
  return p[35] == (sum >> 8) && p[36] == (sum & 0xFF);
}

SumData SumBlockHeader(int family, uint32_t block, uint32_t blockChecksum) {
  SumData header{};
  const auto c = static_cast<uint16_t>(blockChecksum & 0xFFFF);
  size_t at = 0;
  if (family == 0) {
    header[at++] = static_cast<uint8_t>(block & 0xFF);
  } else {
    header[at++] = static_cast<uint8_t>((block >> 8) & 0xFF);
    header[at++] = static_cast<uint8_t>(block & 0xFF);
  }
  header[at++] = static_cast<uint8_t>(c >> 8);
  header[at] = static_cast<uint8_t>(c & 0xFF);
  return header;
}

uint16_t CrcPacketCrc(std::span<const uint8_t> commandLengthData) { return Crc16(commandLengthData); }

std::vector<uint8_t> BuildCrcPacket(uint8_t command, std::span<const uint8_t> data) {
  std::vector<uint8_t> packet;
  packet.reserve(data.size() + 6);
  packet.push_back(kBootStart);
  packet.push_back(command);
  packet.push_back(data.size() < 256 ? static_cast<uint8_t>(data.size()) : 0);
  packet.insert(packet.end(), data.begin(), data.end());
  PutBe16(packet, CrcPacketCrc(std::span(packet).subspan(1)));
  packet.push_back(kBootEnd);
  return packet;
}

bool CrcPacketValid(std::span<const uint8_t> p, size_t dataLength) {
  if (p.size() != dataLength + 6 || p[0] != kBootStart || p[p.size() - 1] != kBootEnd) return false;
  const uint16_t crc = CrcPacketCrc(p.subspan(1, dataLength + 2));
  return p[3 + dataLength] == (crc >> 8) && p[4 + dataLength] == (crc & 0xFF);
}

std::vector<uint8_t> BuildSumReply(uint8_t command, uint8_t status) {
  std::vector<uint8_t> reply = {kBootStart, command, 1, status};
  const uint32_t sum = command + 1u + status;
  PutBe16(reply, static_cast<uint16_t>((0x10000 - sum) & 0xFFFF));
  reply.push_back(kBootEnd);
  return reply;
}

std::vector<uint8_t> BuildCrcReply(uint8_t command, uint8_t status, uint16_t block) {
  const uint8_t data[] = {status, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block & 0xFF)};
  return BuildCrcPacket(command, data);
}

TransactionError BootReplyError(std::span<const uint8_t> reply, size_t size) {
  if (reply.size() < size) return TransactionError::kNoReply;
  return reply[kReplyStatusOffset] == kReplyStatusOk ? TransactionError::kNone : TransactionError::kErrorStatus;
}

}  // namespace mt
