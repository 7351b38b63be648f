// One polling cycle against the simulated board, as the app and bmsctl run
// it (PollOnce, through the board-job runner): the status line's number it
// ends in under each line fault, the reports it makes, the all-packs
// branches, the board clock, and the port-busy flag free on every path.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "core/comm/frame.h"
#include "core/comm/port_busy.h"
#include "core/comm/serial_port.h"
#include "core/comm/transactions.h"
#include "core/monitoring/poll_cycle.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// The status line's numbers ("poll.status.<n>").
constexpr int kReadUnderWay = kReadStatusUnderWay;
// Each number is the one the cases below expect. A port that does not open or has vanished gives
// 1, and reads that fail give 20. A single pack read gives 40, the all-packs parallel address 45,
// and the all-packs old-protocol address 50.
constexpr int kReadPortError = 1;
constexpr int kReadFailed = 20;
constexpr int kReadSingleOk = 40;
constexpr int kReadParallelOk = 45;
constexpr int kReadLegacyOk = 50;

// The outcome as PollOnce returns it, next to what the callbacks saw, so a test can check that the
// caller and the status line agree.
struct CycleResult {
  int status = 0;             // the status line's number of the outcome
  std::vector<int> reported;  // under way, then the end, as the status line shows them
  // Only cycleEnded fills this, so a cycle that ends without calling back leaves it empty, as the
  // open-failure test expects.
  std::vector<int> ended;
};

// A null clockWriteRequest leaves the request without one. Both callbacks and the return value map
// the outcome through ReadStatusNumber with the same address, because a success maps to 40, 45 or
// 50 depending on the address polled.
CycleResult RunCycle(const LinkSettings& link, uint8_t address, PollRecords& records,
                     std::atomic<int>* clockWriteRequest = nullptr) {
  CycleResult r;
  PollRequest request;
  request.link = link;
  request.address = address;
  request.clockWriteRequest = clockWriteRequest;
  PollCallbacks callbacks;
  callbacks.underWay = [&r] { r.reported.push_back(kReadUnderWay); };
  callbacks.cycleEnded = [&r, address](const PollResult& end) {
    r.reported.push_back(ReadStatusNumber(end.outcome, address));
    r.ended.push_back(ReadStatusNumber(end.outcome, address));
  };
  // The check before the cycle tells a flag left set by an earlier test apart from one this cycle
  // leaves set. The check after PollOnce covers every outcome, port errors included.
  EXPECT_TRUE(IsPortFree()) << "the flag was left set";
  r.status = ReadStatusNumber(PollOnce(request, records, callbacks).outcome, address);
  EXPECT_TRUE(IsPortFree());
  return r;
}

// basicRead and cellsRead are only looked at when the case ends in 40, since only then is the pack
// record compared.
struct FaultCase {
  const char* name;
  std::function<void(sim::SimOptions&)> faults;
  int status;
  bool basicRead = true;  // register 0x03 reached the record
  bool cellsRead = true;  // register 0x04 reached the record
};

class PollCycleFaults : public testing::TestWithParam<FaultCase> {};

// Exactly two reports are expected, under way and then the end, with the end reported once.
TEST_P(PollCycleFaults, EndInTheirReadStatus) {
  sim::SimOptions options;
  GetParam().faults(options);
  auto board = test::StartBoard(options);
  PollRecords records;
  const CycleResult r = RunCycle(test::LinkTo(*board), 0, records);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.reported, (std::vector<int>{kReadUnderWay, GetParam().status}));
  EXPECT_EQ(r.ended, std::vector<int>{GetParam().status});
  // A cellCount of 0 shows that the basic-info read never reached the record. cellVoltage[15]
  // above 3000 shows that the cell read did.
  if (r.status == kReadSingleOk) {
    EXPECT_EQ(records.pack.cellCount, GetParam().basicRead ? 16 : 0);
    EXPECT_EQ(records.pack.cellVoltage[15] > 3000, GetParam().cellsRead);
  }
}

// Every third corrupt reply still ends in 40, while every reply corrupt ends in 20.
// BasicInfoRefused ends in 40 with cellCount 0. LineClosesAfterTheFirstReply ends in 40 with only
// the basic info stored. The name column becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollCycleFaults,
    testing::Values(FaultCase{"CleanLine", [](auto&) {}, kReadSingleOk},
                    FaultCase{"PacedAt9600Baud", [](auto& o) { o.baud = 9600; }, kReadSingleOk},
                    FaultCase{"SplitReplies", [](auto& o) { o.faults.split = true; }, kReadSingleOk},
                    FaultCase{"LateReplies", [](auto& o) { o.faults.delayMs = 150; }, kReadSingleOk},
                    FaultCase{"EveryThirdReplyCorrupt", [](auto& o) { o.faults.corruptEveryN = 3; }, kReadSingleOk},
                    FaultCase{"EveryReplyCorrupt", [](auto& o) { o.faults.corruptEveryN = 1; }, kReadFailed},
                    FaultCase{"JunkBeforeEveryReply", [](auto& o) { o.faults.garbage = true; }, kReadFailed},
                    // A cell read that succeeds after a failed basic read still ends in 40.
                    FaultCase{"BasicInfoRefused", [](auto& o) { o.faults.errorRegister = 0x03; }, kReadSingleOk, false, true},
                    FaultCase{"CellsRefused", [](auto& o) { o.faults.errorRegister = 0x04; }, kReadSingleOk, true, false},
                    FaultCase{"LineClosesAfterTheFirstReply", [](auto& o) { o.faults.hangupAfter = 1; },
                              kReadSingleOk, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Two ways the open fails, a path that does not exist and a path held open by another SerialPort.
// Both end in 1 with no callback at all.
TEST(PollCyclePort, CannotOpenEndsInOneAndReleasesTheFlag) {
  auto board = test::StartBoard();
  PollRecords records;
  LinkSettings missing = test::LinkTo(*board);
  missing.portName = "/dev/no-such-port";
  CycleResult r = RunCycle(missing, 0, records);
  EXPECT_EQ(r.status, kReadPortError);
  EXPECT_TRUE(r.reported.empty()) << "a port that does not open is the caller's to report";
  EXPECT_TRUE(r.ended.empty());

  // holder stays open until the test ends, so the second cycle meets a port already taken.
  SerialPort holder;  // another program holds the port
  ASSERT_TRUE(holder.Open(board->SlavePath(), 9600, kOneStopBit));
  r = RunCycle(test::LinkTo(*board), 0, records);
  EXPECT_EQ(r.status, kReadPortError);
}

// With hangupAfter 1 the first cycle gets its one reply and still ends in 40. Once the board has
// hung up, the next cycle ends in 1.
TEST(PollCyclePort, VanishedPortEndsInOne) {
  sim::SimOptions options;
  options.faults.hangupAfter = 1;
  auto board = test::StartBoard(options);
  PollRecords records;
  EXPECT_EQ(RunCycle(test::LinkTo(*board), 0, records).status, kReadSingleOk);
  ASSERT_TRUE(board->HungUp());
  EXPECT_EQ(RunCycle(test::LinkTo(*board), 0, records).status, kReadPortError);
}

// Ten boards answer on the bus, but the record keeps eight, numbered 1 to 8 in order.
TEST(PollCycleAllPacks, OldProtocolStoresAtMostEightPacks) {
  sim::SimOptions options;
  options.bus = 10;
  auto board = test::StartBoard(options);
  PollRecords records;
  const CycleResult r = RunCycle(test::LinkTo(*board), kAddressAllLegacy, records);
  EXPECT_EQ(r.status, kReadLegacyOk);
  ASSERT_EQ(records.legacy.count, 8);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(records.legacy.entries[static_cast<size_t>(j)].PackNumber(), j + 1);
}

// With every second reply corrupt, the first cycle still reads all three packs. The second ends in
// 20, and the stored count drops from 3 to 0 instead of keeping the earlier packs.
TEST(PollCycleAllPacks, OldProtocolFailureClearsTheCount) {
  sim::SimOptions options;
  options.bus = 3;
  options.faults.corruptEveryN = 2;
  auto board = test::StartBoard(options);
  PollRecords records;
  EXPECT_EQ(RunCycle(test::LinkTo(*board), kAddressAllLegacy, records).status, kReadLegacyOk);
  EXPECT_EQ(records.legacy.count, 3);
  EXPECT_EQ(RunCycle(test::LinkTo(*board), kAddressAllLegacy, records).status, kReadFailed);
  EXPECT_EQ(records.legacy.count, 0);
}

// Mask 0x0005 sets bits 0 and 2, so packs 0 and 2 start with 16, while packs 1 and 3 stay all
// zero.
TEST(PollCycleAllPacks, ParallelModeReadsOnlyThePresentPacks) {
  sim::SimOptions options;
  options.bus = 4;
  options.parallelMask = 0x0005;
  auto board = test::StartBoard(options);
  PollRecords records;
  const CycleResult r = RunCycle(test::LinkTo(*board), kAddressAllParallel, records);
  EXPECT_EQ(r.status, kReadParallelOk);
  EXPECT_EQ(records.parallel.PresenceMask(), 0x0005);
  EXPECT_EQ(records.parallel.header[2], 16);
  EXPECT_EQ(records.parallel.packs[0][0], 16);
  EXPECT_EQ(records.parallel.packs[2][0], 16);
  for (uint16_t w : records.parallel.packs[1]) EXPECT_EQ(w, 0);
  for (uint16_t w : records.parallel.packs[3]) EXPECT_EQ(w, 0);
}

// A pending request of 1 without readRtc reads no clock, leaves the request at 1, and writes
// nothing to the board.
TEST(PollCycleClock, UntouchedWithoutReadRtc) {
  auto board = test::StartBoard();
  std::atomic<int> request{1};
  PollRecords records;
  EXPECT_EQ(RunCycle(test::LinkTo(*board), 0, records, &request).status, kReadSingleOk);
  EXPECT_EQ(records.pack.clockLength, 0);
  EXPECT_EQ(request.load(), 1);
  // The simulated board's state is read under its bus mutex.
  std::lock_guard lock(board->Bus().Mutex());
  EXPECT_TRUE(board->Bus().Board(0)->writes.empty());
}

// The first cycle, with the request at 0, only reads the board's clock. The second, with it at 1,
// writes once and clears the request to 0. It then reads back the host's local time.
TEST(PollCycleClock, ReadRtcReadsTheClockAndWritesItOncePerRequest) {
  auto board = test::StartBoard();
  LinkSettings link = test::LinkTo(*board);
  link.readRtc = true;
  std::atomic<int> request{0};
  PollRecords records;
  EXPECT_EQ(RunCycle(link, 0, records, &request).status, kReadSingleOk);
  EXPECT_EQ(records.pack.clockLength, 6);
  EXPECT_EQ(records.pack.clock[5], 0x24);  // the board's own clock, 2024
  {
    std::lock_guard lock(board->Bus().Mutex());
    EXPECT_TRUE(board->Bus().Board(0)->writes.empty());
  }
  request = 1;
  EXPECT_EQ(RunCycle(link, 0, records, &request).status, kReadSingleOk);
  EXPECT_EQ(request.load(), 0);
  // Only year and month are compared, both in BCD, so month 12 is expected as 0x12.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(records.pack.clock[5], ToBcd(local.tm_year + 1900 - 2000));
  EXPECT_EQ(records.pack.clock[4], ToBcd(local.tm_mon + 1));
  std::lock_guard lock(board->Bus().Mutex());
  const auto& writes = board->Bus().Board(0)->writes;
  ASSERT_EQ(writes.size(), 1u);
  // Register 0xE3 gets seven bytes: a leading 6, then the six clock bytes that clockLength 6
  // reports.
  EXPECT_EQ(writes[0].first, 0xE3);
  ASSERT_EQ(writes[0].second.size(), 7u);
  EXPECT_EQ(writes[0].second[0], 6);
  EXPECT_EQ(writes[0].second[3] & 0x80, 0x80);  // the hour byte carries the set flag
}

}  // namespace
}  // namespace mt
