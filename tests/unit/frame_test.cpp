#include <gtest/gtest.h>

#include <array>

#include "core/comm/byte_order.h"
#include "core/comm/checksum.h"
#include "core/comm/crc16.h"
#include "core/comm/frame.h"
#include "core/comm/transactions.h"
#include "core/firmware/boot_packets.h"

namespace mt {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

TEST(RequestFrame, ReadsMatchTheBoardsWorkedFrames) {
  EXPECT_EQ(BuildReadRequest(0, 0x03), Bytes({0xDD, 0x00, 0xA5, 0x03, 0x00, 0xFF, 0x58, 0x77}));
  EXPECT_EQ(BuildReadRequest(0, 0x10), Bytes({0xDD, 0x00, 0xA5, 0x10, 0x00, 0xFF, 0x4B, 0x77}));
}

TEST(Crc16, MatchesModbusReferenceVector) {
  // 01 03 00 00 00 0A is C5 CD (low byte first on the wire: C5 CD).
  const auto bytes = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
  EXPECT_EQ(Crc16(bytes), 0xCDC5);
}


// The CRC computed another way (a 256-entry table of the reflected 0xA001
// polynomial), so a fault in the bitwise CRC cannot hide behind itself.
uint16_t TableCrc16(std::span<const uint8_t> bytes) {
  static const auto kTable = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
      uint16_t c = static_cast<uint16_t>(n);
      for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 1) ? (c >> 1) ^ 0xA001 : c >> 1);
      table[n] = c;
    }
    return table;
  }();
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ b) & 0xFF]);
  return crc;
}

// Frames as they travel, with the part each check covers: a sum check (high
// byte first) or a CRC in one byte order. `from` and `length` cut out the
// covered bytes followed by their two check bytes.
enum class Check { kSum, kCrcLowFirst, kCrcHighFirst };
struct CheckedFrame {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t from;
  size_t length;
  Check check;
  bool valid;
};

bool Matches(const CheckedFrame& f) {
  const auto checked = std::span<const uint8_t>(f.bytes).subspan(f.from, f.length);
  switch (f.check) {
    case Check::kSum: return ChecksumMatches(checked);
    case Check::kCrcLowFirst: return Crc16Matches(checked, CrcOrder::kLowFirst);
    case Check::kCrcHighFirst: return Crc16Matches(checked, CrcOrder::kHighFirst);
  }
  return false;
}

TEST(WireChecks, KnownFramesPassAndDamagedOnesFail) {
  const CheckedFrame frames[] = {
      {"read request 0x03 at address 0", Bytes({0xDD, 0x00, 0xA5, 0x03, 0x00, 0xFF, 0x58, 0x77}), 1, 6, Check::kSum, true},
      {"read request 0x10 at address 0", Bytes({0xDD, 0x00, 0xA5, 0x10, 0x00, 0xFF, 0x4B, 0x77}), 1, 6, Check::kSum, true},
      {"read request with its checksum bytes swapped", Bytes({0xDD, 0x00, 0xA5, 0x03, 0x00, 0x58, 0xFF, 0x77}), 1, 6,
       Check::kSum, false},
      {"word reply 0x0001", Bytes({0xDD, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0xFF, 0xFD, 0x77}), 1, 8, Check::kSum, true},
      {"word reply with a data byte damaged", Bytes({0xDD, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0xFF, 0xFD, 0x77}), 1, 8,
       Check::kSum, false},
      {"empty old all-packs reply", Bytes({0x3A, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x0D, 0x0A}), 1, 6, Check::kSum, true},
      {"Modbus request for ten registers", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}), 0, 8,
       Check::kCrcLowFirst, true},
      {"Modbus request for one register", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}), 0, 8,
       Check::kCrcLowFirst, true},
      {"Modbus request with its CRC high byte first", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xCD, 0xC5}), 0, 8,
       Check::kCrcLowFirst, false},
      {"Modbus request checked as a boot-loader packet (CRC high byte first)",
       Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}), 0, 8, Check::kCrcHighFirst, false},
      {"Modbus request's CRC read high byte first", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xCD, 0xC5}), 0, 8,
       Check::kCrcHighFirst, true},
      {"too short to carry a check", Bytes({0x12}), 0, 1, Check::kSum, false},
  };
  for (const CheckedFrame& f : frames) EXPECT_EQ(Matches(f), f.valid) << f.name;
}

TEST(WireChecks, BuiltFramesCarryTheCheckComputedIndependently) {
  // The parallel-mode query: unit, function, start, end, 0, CRC low byte first.
  const auto query = ParallelRequest(kParallelUnit, kParallelPacksFunction, 60, 126);
  ASSERT_EQ(query.size(), 10u);
  EXPECT_EQ(std::vector<uint8_t>(query.begin(), query.begin() + 8), Bytes({0x01, 0x44, 0x00, 60, 0x00, 126, 0x00, 0x00}));
  const uint16_t crc = TableCrc16(std::span(query).first(8));
  EXPECT_EQ(query[8], crc & 0xFF);
  EXPECT_EQ(query[9], crc >> 8);
  // A boot-loader handshake: BB, command, length, data, CRC high byte first, CC.
  const auto packet = BuildCrcPacket(kBootHandshake, Bytes({0x00}));
  ASSERT_EQ(packet.size(), 7u);
  const uint16_t packetCrc = TableCrc16(std::span(packet).subspan(1, 3));
  EXPECT_EQ(packet[4], packetCrc >> 8);
  EXPECT_EQ(packet[5], packetCrc & 0xFF);
  EXPECT_TRUE(CrcPacketValid(packet, 1));
  // Any run of bytes: appended and checked back, low or high byte first.
  std::vector<uint8_t> bytes;
  for (int n = 0; n < 300; ++n) {
    bytes.push_back(static_cast<uint8_t>(n * 37 + 11));
    const uint16_t expected = TableCrc16(bytes);
    for (CrcOrder order : {CrcOrder::kLowFirst, CrcOrder::kHighFirst}) {
      std::vector<uint8_t> frame = bytes;
      AppendCrc16(frame, 0, order);
      const uint16_t sent = order == CrcOrder::kLowFirst ? WordOf(frame[frame.size() - 1], frame[frame.size() - 2])
                                                         : ReadBe16(&frame[frame.size() - 2]);
      ASSERT_EQ(sent, expected) << n;
      ASSERT_TRUE(Crc16Matches(frame, order)) << n;
    }
  }
}

// Every single damaged byte, the check bytes included, makes the check fail.
TEST(WireChecks, EverySingleByteDamageIsCaught) {
  std::vector<uint8_t> body = {0x00, 0x5A, 0x2D, 0x02, 0x00, 0x04};
  for (bool crc : {false, true}) {
    std::vector<uint8_t> frame = body;
    if (crc) AppendCrc16(frame, 0, CrcOrder::kLowFirst);
    else AppendChecksum(frame, 0);
    auto check = [crc](std::span<const uint8_t> f) {
      return crc ? Crc16Matches(f, CrcOrder::kLowFirst) : ChecksumMatches(f);
    };
    ASSERT_TRUE(check(frame));
    for (size_t i = 0; i < frame.size(); ++i) {
      for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> damaged = frame;
        damaged[i] ^= flip;
        EXPECT_FALSE(check(damaged)) << (crc ? "CRC" : "sum") << ": byte " << i << " ^ " << int{flip};
      }
    }
  }
}

TEST(ByteOrder, WordsAndLongsGoHighFirst) {
  const auto bytes = Bytes({0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(ReadBe16(bytes.data()), 0x1234);
  EXPECT_EQ(ReadBe32(bytes.data()), 0x12345678u);
  std::vector<uint8_t> out;
  AppendBe32(out, 0x12345678u);
  AppendBe16(out, 0xABCD);
  EXPECT_EQ(out, Bytes({0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD}));
  // A discharge of 1.50 A in a long of 10 mA, high word first.
  EXPECT_EQ(static_cast<int32_t>(LongOf(0xFFFF, 0xFF6A)), -150);
  EXPECT_EQ(HighWord(static_cast<uint32_t>(-150)), 0xFFFF);
  EXPECT_EQ(LowWord(static_cast<uint32_t>(-150)), 0xFF6A);
}

TEST(ByteOrder, AShortReplyReadsZeroPastItsEnd) {
  const auto reply = Bytes({0x0A, 0x0B, 0x0C});
  struct Case {
    const char* name;
    size_t offset;
    uint16_t value;
  } cases[] = {{"whole word", 0, 0x0A0B}, {"low byte missing", 2, 0x0C00}, {"both missing", 3, 0}, {"far past", 99, 0}};
  for (const Case& c : cases) EXPECT_EQ(ReadBe16(reply, c.offset), c.value) << c.name;
}

}  // namespace
}  // namespace mt
