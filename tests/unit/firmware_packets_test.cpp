// Boot-loader packets as they go on the wire.
#include <gtest/gtest.h>

#include <numeric>

#include "core/firmware/boot_packets.h"

namespace mt {
namespace {

// CRC-16/MODBUS bit by bit, written out here to check the packets against.
uint16_t ReferenceCrc(const std::vector<uint8_t>& bytes) {
  // The CRC starts at 0xFFFF and takes each byte into its low end, so bits are processed low bit
  // first; this matches the shift-right-and-XOR form on the next lines.
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    // For each of the eight bits, a set low bit means shift right and XOR with 0xA001; a clear low
    // bit means shift only.
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Expected layout: start byte 0xBB, command, length 0x20, 32 data bytes, a two-byte checksum, then
// end byte 0xCC, for 38 bytes in all. Worked check: 0x3B + 0x20 = 0x5B, and 0x5B + 0xFFA5 =
// 0x10000, whose low 16 bits are zero.
TEST(SumPacket, EndOfDownloadMatchesTheWorkedExample) {
  const std::array<uint8_t, 32> zeros{};
  const auto packet = BuildSumPacket(kBootEndDownload, zeros);
  std::vector<uint8_t> expected = {0xBB, 0x3B, 0x20};
  expected.resize(35, 0x00);
  expected.insert(expected.end(), {0xFF, 0xA5, 0xCC});
  EXPECT_EQ(packet, expected);
  EXPECT_TRUE(SumPacketValid(packet));
}

TEST(SumPacket, ChecksumCoversCommandLengthAndData) {
  SumData data{};
  // Data bytes 0xF0 upward make the sum carry past 16 bits, so the test only passes if the
  // checksum works modulo 0x10000.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xF0 + i);
  const auto packet = BuildSumPacket(0x33, data);
  ASSERT_EQ(packet.size(), 38u);
  // Bytes 1 to 34 (command, length and data) plus the checksum read high byte first must total
  // zero in the low 16 bits. The start byte and end byte are not part of the sum.
  const uint32_t sum = std::accumulate(packet.begin() + 1, packet.begin() + 35, 0u) + (packet[35] << 8 | packet[36]);
  EXPECT_EQ(sum & 0xFFFF, 0u);
  auto damaged = packet;
  damaged[10] ^= 0x01;
  EXPECT_FALSE(SumPacketValid(damaged));
  damaged = packet;
  // Byte 37 is the 0xCC end byte, so this shows that SumPacketValid also checks the end byte and
  // not just the sum.
  damaged[37] = 0x77;
  EXPECT_FALSE(SumPacketValid(damaged));
}

// Type 0 puts the block in one byte, followed by the checksum high byte first. Types 1 and 2 give
// the same header: a two-byte block, high byte first, then the low 16 bits of the checksum. All
// remaining bytes of the header are zero.
TEST(SumPacket, BlockHeaderCarriesBlockAndChecksumByFamily) {
  SumData avr{};
  avr[0] = 0x05;
  avr[1] = 0x80;
  avr[2] = 0x80;
  EXPECT_EQ(SumBlockHeader(0, 5, 0x8080), avr);
  SumData stm8{};
  stm8[0] = 0x01;
  stm8[1] = 0x23;
  stm8[2] = 0x00;  // a checksum of 0x10000 goes out as its low 16 bits
  stm8[3] = 0x00;
  EXPECT_EQ(SumBlockHeader(1, 0x123, 0x10000), stm8);
  EXPECT_EQ(SumBlockHeader(2, 0x123, 0x10000), stm8);
}

// A packet is dataLength + 6 bytes long: 0xBB, command, length byte, data, two CRC bytes, then
// 0xCC. The length byte equals the data length in each row except the 258-byte one, where it is 0.
// That is why CrcPacketValid is passed the data length separately.
TEST(CrcPacket, LengthByteCrcOrderAndSizes) {
  struct Row {
    const char* name;
    uint8_t command;
    size_t dataLength;
    uint8_t lengthByte;
    size_t packetSize;
  };
  const Row rows[] = {
      {"handshake with one filler byte", kBootHandshake, 1, 1, 7},
      {"nano/hc block", kBootBlock, 130, 130, 136},
      {"stm32 quarter", kBootBlock + 3, 258, 0, 264},
      {"end of download", kBootEndDownload, 32, 32, 38},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> data(r.dataLength);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const auto packet = BuildCrcPacket(r.command, data);
    ASSERT_EQ(packet.size(), r.packetSize);
    EXPECT_EQ(packet[0], 0xBB);
    EXPECT_EQ(packet[1], r.command);
    EXPECT_EQ(packet[2], r.lengthByte);
    EXPECT_EQ(packet.back(), 0xCC);
    // The CRC covers the command, the length byte and the data, but not the 0xBB start byte or the
    // 0xCC end byte.
    std::vector<uint8_t> covered = {r.command, r.lengthByte};
    covered.insert(covered.end(), data.begin(), data.end());
    const uint16_t crc = ReferenceCrc(covered);
    EXPECT_EQ(packet[3 + r.dataLength], crc >> 8) << "CRC goes out high byte first";
    EXPECT_EQ(packet[4 + r.dataLength], crc & 0xFF);
    EXPECT_TRUE(CrcPacketValid(packet, r.dataLength));
    auto swapped = packet;
    std::swap(swapped[3 + r.dataLength], swapped[4 + r.dataLength]);
    // If both CRC bytes are equal, swapping them leaves the packet unchanged and it is still
    // valid, so the negative check runs only when the swap changes something.
    if (swapped != packet) {
      EXPECT_FALSE(CrcPacketValid(swapped, r.dataLength));
    }
  }
}

// Both reply formats put the status at kReplyStatusOffset, so a caller can read it at that offset
// without knowing which format came back.
TEST(BootReplies, StatusSitsAtOffsetThree) {
  const auto sum = BuildSumReply(kBootHandshake, 0x00);
  ASSERT_EQ(sum.size(), kSumReplySize);
  EXPECT_EQ(sum[kReplyStatusOffset], 0x00);
  const auto crc = BuildCrcReply(kBootBlock, 0x01, 7);
  ASSERT_EQ(crc.size(), kCrcReplySize);
  EXPECT_EQ(crc[kReplyStatusOffset], 0x01);
}

}  // namespace
}  // namespace mt
