// Register transactions through the real SerialPort on a pty, against the
// simulated board with its line faults: the frames on the wire, the number
// of attempts and the result, and that a fault never hangs a transaction.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/frame.h"
#include "core/comm/transactions.h"
#include "core/monitoring/poll_cycle.h"
#include "e2e/wire_tap.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using Frame = std::vector<uint8_t>;

Frame Bytes(std::initializer_list<int> list) {
  Frame v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

const Frame kReadBasicInfo = Bytes({0xDD, 0x00, 0xA5, 0x03, 0x00, 0xFF, 0x58, 0x77});

enum class Op { kReadBlock, kReadWord, kWriteWord, kWriteClock };

struct FaultCase {
  const char* name;
  std::function<void(sim::SimOptions&)> faults;
  int warmUp;  // successful ReadBlocks of register 0x03 before the one measured
  Op op;
  bool ok;
  size_t attempts;
};

class LineFaults : public testing::TestWithParam<FaultCase> {};

bool RunOp(SerialLink& link, Op op) {
  switch (op) {
    case Op::kReadBlock: {
      std::vector<uint8_t> out;
      return ReadBlock(link, 0, 0x03, out) && out.size() == 1u + out[0] && out[0] == 37;
    }
    case Op::kReadWord: {
      uint16_t value = 0;
      return ReadWord(link, 0, 0x10, value) && value == 0x1234;
    }
    case Op::kWriteWord: return static_cast<bool>(WriteWord(link, 0, kRegEnterSetting, kEnterSettingValue));
    case Op::kWriteClock: return static_cast<bool>(WriteBlock(link, 0, 0xE3, ClockWriteBuffer(2026, 12, 5, 8, 15, 30)));
  }
  return false;
}

// A board whose register 0x10 holds the word 0x1234, for the word reads.
std::unique_ptr<sim::PtySimulator> StartBoardWithWord(const sim::SimOptions& options) {
  auto board = test::StartBoard(options);
  std::lock_guard lock(board->Bus().Mutex());
  board->Bus().Board(0)->working[0x10] = {0x12, 0x34};
  return board;
}

TEST_P(LineFaults, EndInTheirResult) {
  const auto& c = GetParam();
  sim::SimOptions options;
  c.faults(options);
  auto board = StartBoardWithWord(options);
  SerialPort port;
  ASSERT_TRUE(port.Open(board->SlavePath(), 9600, kOneStopBit));
  test::WireTap tap(port);
  for (int i = 0; i < c.warmUp; ++i) ASSERT_TRUE(RunOp(tap, Op::kReadBlock)) << "warm-up " << i;
  tap.sent.clear();
  const int64_t start = TickMs();
  EXPECT_EQ(RunOp(tap, c.op), c.ok);
  EXPECT_EQ(tap.sent.size(), c.attempts);
  // Never longer than three attempts at their longest deadlines.
  EXPECT_LT(TickMs() - start, 3 * (20 + 3000) + 500);
  for (size_t i = 1; i < tap.sent.size(); ++i) EXPECT_EQ(tap.sent[i], tap.sent[0]) << "a retry resends the request";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFaults,
    testing::Values(
        FaultCase{"CleanReadBlock", [](auto&) {}, 0, Op::kReadBlock, true, 1},
        FaultCase{"CleanReadWord", [](auto&) {}, 0, Op::kReadWord, true, 1},
        FaultCase{"PacedAt9600Baud", [](auto& o) { o.baud = 9600; }, 0, Op::kReadBlock, true, 1},
        FaultCase{"SplitReplyCollected", [](auto& o) { o.faults.split = true; }, 0, Op::kReadBlock, true, 1},
        FaultCase{"LateReplyWithinTheDeadline", [](auto& o) { o.faults.delayMs = 300; }, 0, Op::kReadBlock, true, 1},
        FaultCase{"CorruptReplyRetried", [](auto& o) { o.faults.corruptEveryN = 2; }, 1, Op::kReadBlock, true, 2},
        FaultCase{"CorruptEveryReplyFails", [](auto& o) { o.faults.corruptEveryN = 1; }, 0, Op::kReadBlock, false, 3},
        FaultCase{"DroppedReplyRetried", [](auto& o) { o.faults.dropEveryN = 2; }, 1, Op::kReadBlock, true, 2},
        FaultCase{"SilentBoardReadWordFails", [](auto& o) { o.faults.dropEveryN = 1; }, 0, Op::kReadWord, false, 3},
        FaultCase{"ErrorStatusReadRetriedThenFails", [](auto& o) { o.faults.errorRegister = 0x03; }, 0,
                  Op::kReadBlock, false, 3},
        FaultCase{"ErrorStatusWordWriteFailsAtOnce", [](auto& o) { o.faults.errorRegister = 0x00; }, 0,
                  Op::kWriteWord, false, 1},
        FaultCase{"ErrorStatusBlockWriteFailsAtOnce", [](auto& o) { o.faults.errorRegister = 0xE3; }, 0,
                  Op::kWriteClock, false, 1},
        FaultCase{"CorruptBlockWriteRetried", [](auto& o) { o.faults.corruptEveryN = 2; }, 1, Op::kWriteClock, true,
                  2},
        FaultCase{"CorruptWordWriteNotRetried", [](auto& o) { o.faults.corruptEveryN = 2; }, 1, Op::kWriteWord, false,
                  1},
        // Junk before every reply shifts every frame: each attempt fails its checksum.
        FaultCase{"JunkBeforeEveryReplyFails", [](auto& o) { o.faults.garbage = true; }, 0, Op::kReadBlock, false, 3},
        // The line closes after one reply: the next request cannot be sent.
        FaultCase{"HungUpLineFails", [](auto& o) { o.faults.hangupAfter = 1; }, 1, Op::kReadBlock, false, 3}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WireFrames, WorkedFramesGoOutAsTheBoardExpects) {
  sim::SimOptions options;
  options.address = 1;
  auto board = test::StartBoard(options);
  SerialPort port;
  ASSERT_TRUE(port.Open(board->SlavePath(), 9600, kOneStopBit));
  test::WireTap tap(port);
  std::vector<uint8_t> out;
  EXPECT_TRUE(WriteWord(tap, 1, kRegEnterSetting, kEnterSettingValue));
  EXPECT_TRUE(ReadBlock(tap, 1, 0x04, out));
  const auto clock = ClockWriteBuffer(2026, 12, 5, 8, 15, 30);
  EXPECT_TRUE(WriteBlock(tap, 1, 0xE3, clock));
  ASSERT_EQ(tap.sent.size(), 3u);
  EXPECT_EQ(tap.sent[0], Bytes({0xDD, 0x01, 0x5A, 0x00, 0x02, 0x6B, 0x2E, 0xFF, 0x0A, 0x77}));
  EXPECT_EQ(tap.sent[1], BuildReadRequest(1, 0x04));
  EXPECT_EQ(tap.sent[2].size(), 15u);
  EXPECT_EQ(tap.sent[2][4], 7);
  std::lock_guard lock(board->Bus().Mutex());
  const auto* b = board->Bus().Board(1);
  EXPECT_TRUE(b->settingMode);
  EXPECT_EQ(b->clock, Bytes({0x30, 0x15, 0x08, 0x05, 0x12, 0x26}));
  EXPECT_EQ(out.size(), 1u + 32u);  // 16 cells
}

TEST(StaleBytes, LateReplyIsReadByTheNextTransactionAndPurgedByTheNextOpen) {
  sim::SimOptions options;
  options.faults.delayMs = 700;  // beyond ReadWord's 500 ms
  auto board = StartBoardWithWord(options);
  SerialPort port;
  ASSERT_TRUE(port.Open(board->SlavePath(), 9600, kOneStopBit));
  test::WireTap tap(port);
  uint16_t value = 0;
  // The first attempt gives up; the second takes the first reply as it arrives.
  ASSERT_TRUE(ReadWord(tap, 0, 0x10, value));
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(tap.sent.size(), 2u);
  // The second reply comes later still and waits in the driver's buffer
  // (the next transaction's request discards it first: see below).
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  uint8_t stale[16];
  EXPECT_EQ(port.ReadFor(stale, sizeof stale, 100), 10u);
  // Stale bytes left at the end of an operation are gone after the next open.
  uint16_t again = 0;
  tap.sent.clear();
  ASSERT_TRUE(ReadWord(tap, 0, 0x10, again));  // leaves one more late reply behind
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  port.Close();
  ASSERT_TRUE(port.Open(board->SlavePath(), 9600, kOneStopBit));
  std::vector<uint8_t> out;
  tap.sent.clear();
  ASSERT_TRUE(ReadBlock(tap, 0, 0x03, out));
  EXPECT_EQ(out[0], 37) << "register 0x03's own reply, not the stale one";
  EXPECT_EQ(tap.sent.size(), 1u);
}

TEST(PortAccess, OpenIsExclusiveAndAVanishedPortFailsCleanly) {
  auto board = test::StartBoard();
  SerialPort first, second;
  ASSERT_TRUE(first.Open(board->SlavePath(), 9600, kOneStopBit));
  EXPECT_FALSE(second.Open(board->SlavePath(), 9600, kOneStopBit));
  EXPECT_EQ(second.LastOpenError(), OpenError::kBusy);
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  ASSERT_TRUE(second.Open(board->SlavePath(), 9600, kOneStopBit));
  second.Close();

  SerialPort missing;
  EXPECT_FALSE(missing.Open("/dev/no-such-port", 9600, kOneStopBit));
  EXPECT_EQ(missing.LastOpenError(), OpenError::kNotFound);
  // Operations on a closed port fail at once.
  uint8_t byte = 0;
  EXPECT_FALSE(missing.Write(&byte, 1));
  EXPECT_EQ(missing.Read(&byte, 1), 0u);
  EXPECT_FALSE(missing.Close());
}

TEST(PortAccess, ReadEndsWhenTheLineGoesQuiet) {
  // A board that sends one reply: the read returns it after the interval
  // time-out instead of waiting for all the bytes asked for.
  auto board = test::StartBoard();
  SerialPort port;
  ASSERT_TRUE(port.Open(board->SlavePath(), 9600, kOneStopBit));
  const auto request = BuildReadRequest(0, 0x05);
  ASSERT_TRUE(port.Write(request.data(), request.size()));
  uint8_t buffer[200];
  const int64_t start = TickMs();
  size_t got = 0;
  while (got < 8 && TickMs() - start < 1500) got += port.Read(buffer + got, sizeof buffer - got);
  EXPECT_GT(got, 8u);
  EXPECT_LT(TickMs() - start, 1000) << "ended on the quiet line, not the total time-out";
}

}  // namespace
}  // namespace mt
