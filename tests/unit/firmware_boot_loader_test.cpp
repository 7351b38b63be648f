// The simulated boot loaders, fed packets directly: what they accept, what
// they refuse, and the faults they can be told to show.
#include <gtest/gtest.h>

#include "core/comm/frame.h"
#include "core/firmware/boot_packets.h"
#include "core/firmware/hex_image.h"
#include "sim/boot_loader.h"
#include "sim/sim_bus.h"

namespace mt::sim {
namespace {

std::vector<uint8_t> Block128(uint8_t seed) {
  std::vector<uint8_t> b(128);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(seed + i * 3);
  return b;
}

SimOptions Chip(int chip) {
  SimOptions o;
  o.firmware.chip = chip;
  return o;
}

// Sends a sum-checked block (header and four quarters) and its status query.
std::optional<std::vector<uint8_t>> SendSumBlock(BootLoader& loader, int family, uint32_t b,
                                                 const std::vector<uint8_t>& data, int damageQuarter = -1) {
  // The header carries the family, the block number and the checksum of the whole 128-byte block.
  // The loader must stay silent on it and on each quarter, and answer only the status query sent
  // after them.
  EXPECT_FALSE(loader.Handle(BuildSumPacket(kBootBlock, SumBlockHeader(family, b, BlockChecksum(data.data())))));
  for (size_t q = 0; q < 4; ++q) {
    // Quarter q carries bytes q*32 to q*32+31 under packet code 0x31+q, so the four quarters of a
    // block go out as 0x31 to 0x34.
    auto packet = BuildSumPacket(static_cast<uint8_t>(0x31 + q), std::span(data).subspan(q * 32, 32));
    // Flipping every bit of byte 5 in one built quarter packet damages that packet. The tests
    // expect the block's status to be 1 and the loader's damagedPackets count to rise by one.
    if (static_cast<int>(q) == damageQuarter) packet[5] ^= 0xFF;
    EXPECT_FALSE(loader.Handle(packet));
  }
  // The reply to this query, or nullopt when the loader stays silent, is the block's result for
  // callers.
  return loader.Handle(BuildSumPacket(kBootHandshake, SumData{}));
}

// Reads the status byte at index 3 of a reply. A missing or too-short reply records a failure and
// yields 0xEE, which no test expects, so the caller's comparison fails as well.
uint8_t Status(const std::optional<std::vector<uint8_t>>& reply) {
  EXPECT_TRUE(reply.has_value());
  return reply && reply->size() > 3 ? (*reply)[3] : 0xEE;
}

TEST(SumBootLoader, AcceptsGoodBlocksAndRefusesDamagedOnes) {
  BootLoader loader(Chip(1));
  // Before Enter the loader plays the running firmware, so even a handshake gets no reply.
  EXPECT_FALSE(loader.Handle(BuildSumPacket(kBootHandshake, SumData{}))) << "the running firmware stays silent";
  loader.Enter();
  const auto hello = loader.Handle(BuildSumPacket(kBootHandshake, SumData{}));
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->size(), kSumReplySize);
  EXPECT_EQ(Status(hello), 0);

  EXPECT_EQ(Status(SendSumBlock(loader, 1, 0, Block128(1))), 0);
  // Status 1 refuses block 1, which was sent with its third quarter damaged.
  EXPECT_EQ(Status(SendSumBlock(loader, 1, 1, Block128(2), /*damageQuarter=*/2)), 1);
  EXPECT_EQ(Status(loader.Handle(BuildSumPacket(kBootHandshake, SumData{})))
            , 1) << "a repeated query gets the same answer";
  // Resending block 1 whole is accepted, and Received later holds block 1's bytes only once.
  EXPECT_EQ(Status(SendSumBlock(loader, 1, 1, Block128(2))), 0);

  // A header whose checksum does not match the data.
  EXPECT_FALSE(loader.Handle(BuildSumPacket(kBootBlock, SumBlockHeader(1, 2, 0x1234))));
  // Quarters of empty SumData cannot match the header's 0x1234, so the next query answers 1. The
  // stats at the end still count one damaged packet, so this mismatch is not counted as another.
  for (uint8_t q = 0; q < 4; ++q) loader.Handle(BuildSumPacket(static_cast<uint8_t>(0x31 + q), SumData{}));
  EXPECT_EQ(Status(loader.Handle(BuildSumPacket(kBootHandshake, SumData{}))), 1);

  // Ending the download leaves boot mode without a reply. Received is then the accepted blocks
  // joined in block order.
  EXPECT_FALSE(loader.Handle(BuildSumPacket(kBootEndDownload, SumData{})));
  EXPECT_FALSE(loader.Active());
  auto expected = Block128(1);
  const auto second = Block128(2);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(loader.Received(), expected);
  EXPECT_EQ(loader.Stats().blocksAccepted, 2);
  EXPECT_EQ(loader.Stats().damagedPackets, 1);
}

TEST(SumBootLoader, RejectsTheChosenBlockOnceOrAlways) {
  for (bool always : {false, true}) {
    SCOPED_TRACE(always ? "always" : "once");
    SimOptions o = Chip(0);
    // Block 1 is the one refused. With rejectAlways false it is refused once and accepted on
    // resend; with true every resend is refused too.
    o.firmware.rejectBlock = 1;
    o.firmware.rejectAlways = always;
    BootLoader loader(o);
    loader.Enter();
    loader.Handle(BuildSumPacket(kBootHandshake, SumData{}));
    EXPECT_EQ(Status(SendSumBlock(loader, 0, 0, Block128(1))), 0);
    EXPECT_EQ(Status(SendSumBlock(loader, 0, 1, Block128(2))), 1);
    EXPECT_EQ(Status(SendSumBlock(loader, 0, 1, Block128(2))), always ? 1 : 0);
  }
}

TEST(SumBootLoader, FaultsSilenceOrCutItsAnswers) {
  SimOptions silent = Chip(0);
  silent.firmware.silentHandshake = true;
  BootLoader quiet(silent);
  quiet.Enter();
  EXPECT_FALSE(quiet.Handle(BuildSumPacket(kBootHandshake, SumData{})));

  SimOptions half = Chip(0);
  // From the first reply on, replies are cut short: 7 bytes for the hello and 3 for a block
  // status. The 3-byte status reply is too short for Status to read.
  half.firmware.halfReplyFrom = 1;
  BootLoader cut(half);
  cut.Enter();
  EXPECT_EQ(cut.Handle(BuildSumPacket(kBootHandshake, SumData{}))->size(), 7u);
  EXPECT_EQ(SendSumBlock(cut, 0, 0, Block128(1))->size(), 3u);

  SimOptions stops = Chip(2);
  // The loader answers the first block and then nothing. Because of this, the second block's query
  // comes back as nullopt.
  stops.firmware.silentAfterBlocks = 1;
  BootLoader stopping(stops);
  stopping.Enter();
  stopping.Handle(BuildSumPacket(kBootHandshake, SumData{}));
  EXPECT_EQ(Status(SendSumBlock(stopping, 2, 0, Block128(1))), 0);
  EXPECT_FALSE(SendSumBlock(stopping, 2, 1, Block128(2)));
}

// The data of a CRC block is the block number as two bytes, high byte first, then the payload. For
// example, b = 0x0102 puts 0x01, 0x02 before the bytes.
std::vector<uint8_t> CrcBlock(uint32_t b, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> data = {static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b & 0xFF)};
  data.insert(data.end(), bytes.begin(), bytes.end());
  return data;
}

TEST(CrcBootLoader, AnswersEachBlockAndStm32AfterTheFourthQuarter) {
  // Family 4 answers each 128-byte block at once, after its own packet.
  BootLoader nano(Chip(4));
  nano.Enter();
  const auto hello = nano.Handle(BuildCrcPacket(kBootHandshake, std::vector<uint8_t>{0x42}));
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->size(), kCrcReplySize);
  EXPECT_EQ(Status(nano.Handle(BuildCrcPacket(kBootBlock, CrcBlock(0, Block128(9))))), 0);
  auto damaged = BuildCrcPacket(kBootBlock, CrcBlock(1, Block128(8)));
  // Flipping one bit of byte 40 in the built packet is expected to fail the packet's check and
  // give status 1.
  damaged[40] ^= 0x10;
  EXPECT_EQ(Status(nano.Handle(damaged)), 1);

  BootLoader stm32(Chip(3));
  stm32.Enter();
  stm32.Handle(BuildCrcPacket(kBootHandshake, std::vector<uint8_t>{0x00}));
  // Family 3 takes a 1024-byte block as four 256-byte packets with codes kBootBlock to
  // kBootBlock+3, each carrying block number 0. Match gives each packet's full length of 264
  // bytes, and only the fourth packet gets an answer.
  std::vector<uint8_t> block(1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i ^ 0x5A);
  for (size_t q = 0; q < 4; ++q) {
    const auto packet = BuildCrcPacket(static_cast<uint8_t>(kBootBlock + q),
                                       CrcBlock(0, std::vector<uint8_t>(block.begin() + static_cast<std::ptrdiff_t>(q * 256),
                                                                        block.begin() + static_cast<std::ptrdiff_t>(q * 256 + 256))));
    ASSERT_EQ(stm32.Match(packet), 264);
    const auto answer = stm32.Handle(packet);
    EXPECT_EQ(answer.has_value(), q == 3);
    if (q == 3) {
      EXPECT_EQ(Status(answer), 0);
    }
  }
  // After the end packet, Received holds the four quarters joined back into the 1024-byte block,
  // in code order.
  stm32.Handle(BuildCrcPacket(kBootEndDownload, std::vector<uint8_t>(32, 0)));
  EXPECT_EQ(stm32.Received(), block);
}

TEST(FirmwareModule, RegisterWriteHandsTheLineToTheBootLoader) {
  SimOptions o = Chip(5);
  o.firmware.bootBaud = 19200;
  auto bus = MakeSimBus(o);
  const auto hello = BuildCrcPacket(kBootHandshake, std::vector<uint8_t>{0x01});
  // Before the register write, the bus has no boot loader, so a handshake returns no reply at all.
  EXPECT_TRUE(bus->Feed(hello).empty()) << "no boot loader yet";
  // This word write is accepted and hands the line to the boot loader. From then on, the bus
  // answers a handshake with a CRC-sized reply and paces at the 19200 boot baud.
  const auto replies = bus->Feed(BuildWordWriteRequest(0, 0x02, 0x4D71));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(ReplyAccepted(replies[0].bytes));
  const auto answer = bus->Feed(hello);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].bytes.size(), kCrcReplySize);
  EXPECT_EQ(bus->PacingBaud(), 19200u);
  bus->Feed(BuildCrcPacket(kBootEndDownload, std::vector<uint8_t>(32, 0)));
  EXPECT_EQ(bus->PacingBaud(), 0u) << "the new firmware runs at the board's own speed";
  // A wrong value is refused.
  const auto refused = bus->Feed(BuildWordWriteRequest(0, 0x02, 0x1234));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_FALSE(ReplyAccepted(refused[0].bytes));
}

}  // namespace
}  // namespace mt::sim
