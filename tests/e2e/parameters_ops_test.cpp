// Parameter read and write against the simulated board over a pty.
#include <gtest/gtest.h>

#include "core/comm/port_busy.h"
#include "core/comm/serial_port.h"
#include "core/comm/transactions.h"
#include "core/parameters/parameter_ops.h"
#include "core/parameters/parameter_page.h"
#include "core/text/text_triple.h"
#include "sim/parameter_module.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

struct Board {
  std::unique_ptr<sim::PtySimulator> sim;
  SerialPort port;

  explicit Board(const sim::SimOptions& options = {}) : sim(test::StartBoard(options)) {
    EXPECT_TRUE(port.Open(sim->SlavePath(), 9600, kOneStopBit));
  }
  sim::BoardState Snapshot() {
    std::lock_guard lock(sim->Bus().Mutex());
    return *sim->Bus().Board(0);
  }
};

sim::SimOptions WithFault(int afe, int errorRegister = -1, int silentRegister = -1) {
  sim::SimOptions o;
  o.afe = afe;
  o.faults.errorRegister = errorRegister;
  o.faults.silentRegister = silentRegister;
  return o;
}

TEST(ParameterRead, ReadsTheBoardAndLeavesWithoutStoring) {
  Board board;
  ParameterSet set;
  std::vector<int> positions;
  ASSERT_EQ(ReadParameters(board.port, 0, kAfeOz3717, set, [&](int p) { positions.push_back(p); }),
            ParameterOutcome::kDone);
  const sim::BoardState state = board.Snapshot();
  EXPECT_EQ(set, sim::BoardParameters(state, true));
  EXPECT_FALSE(state.settingMode);
  EXPECT_EQ(state.leaveCount, 1);
  EXPECT_EQ(state.storeCount, 0);
  // 1, 2..49 for 0x10..0x3F, 50, 51..88 for 0x60..0x85, 89..91 texts, 92 for 0xAA, 93 at the end.
  std::vector<int> expected = {1};
  for (int p = 2; p <= 49; ++p) expected.push_back(p);
  for (int p = 50; p <= 93; ++p) expected.push_back(p);
  EXPECT_EQ(positions, expected);
}

TEST(ParameterWrite, StoresExactlyWhatWasCollected) {
  Board board;
  ParameterPage page(kAfeOz3717);
  page.SetText("DeviceName", "WRITTEN-BY-TEST");
  page.SetText("BarCode", "");
  page.SetText("CellOVDelay", "9");
  page.SetText("Alarm_DSGOC", "55000");
  ParameterSet set;
  ASSERT_TRUE(page.CollectParameters(set, kLangEnglish).ok);
  std::vector<int> positions;
  ASSERT_EQ(WriteParameters(board.port, 0, kAfeOz3717, set, [&](int p) { positions.push_back(p); }),
            ParameterOutcome::kDone);
  const sim::BoardState state = board.Snapshot();
  ParameterSet stored = sim::BoardParameters(state, true);
  EXPECT_EQ(stored.reserved, sim::DefaultBoardParameters(kAfeOz3717).reserved);  // 0xAA is never written
  stored.reserved = set.reserved;
  EXPECT_EQ(stored, set);
  EXPECT_EQ(state.storeCount, 1);
  EXPECT_FALSE(state.settingMode);
  EXPECT_EQ(state.working.at(kRegBarCode), std::vector<uint8_t>{0});  // empty bar code: counted [0]
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), kWriteProgressRange);
  EXPECT_EQ(positions[positions.size() - 2], kWriteLastPosition);
}

struct FailureCase {
  const char* name;
  bool write;
  int boardAfe;
  Afe toolAfe;
  int errorRegister;
  int silentRegister;
  ParameterOutcome outcome;
  bool entered;  // the board was in its setting mode at some point
};

class ParameterFailureTest : public testing::TestWithParam<FailureCase> {};

// Every failure ends with the board out of its setting mode and nothing stored.
TEST_P(ParameterFailureTest, BoardLeftOutOfSettingModeAndNothingStored) {
  const auto& c = GetParam();
  Board board(WithFault(c.boardAfe, c.errorRegister, c.silentRegister));
  const sim::BoardState before = board.Snapshot();
  ParameterPage page(c.toolAfe);
  page.SetText("DeviceName", "CHANGED");
  page.SetText("CellOverVoltage", "4300");
  ParameterSet set;
  ASSERT_TRUE(page.CollectParameters(set, kLangEnglish).ok);
  const ParameterOutcome outcome = c.write ? WriteParameters(board.port, 0, c.toolAfe, set)
                                           : ReadParameters(board.port, 0, c.toolAfe, set);
  EXPECT_EQ(outcome, c.outcome);
  const sim::BoardState after = board.Snapshot();
  EXPECT_FALSE(after.settingMode);
  EXPECT_EQ(after.storeCount, 0);
  EXPECT_EQ(after.stored, before.stored);
  EXPECT_EQ(after.working, before.working);
  EXPECT_EQ(after.leaveCount, c.entered ? 1 : 0);
  if (!c.entered) {
    EXPECT_TRUE(after.writes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParameterFailureTest,
    testing::Values(
        FailureCase{"WriteRejectedAtCellOvRelease", true, 1, kAfeOz3717, 0x25, -1, ParameterOutcome::kFailed, true},
        FailureCase{"WriteTextRejected", true, 1, kAfeOz3717, 0xA1, -1, ParameterOutcome::kFailed, true},
        FailureCase{"ReadStopsAnsweringMidway", false, 1, kAfeOz3717, -1, 0x30, ParameterOutcome::kFailed, true},
        FailureCase{"ReadOtherChip", false, 0, kAfeOz3717, -1, -1, ParameterOutcome::kAfeMismatch, false},
        FailureCase{"WriteOtherChip", true, 1, kAfeTi, -1, -1, ParameterOutcome::kAfeMismatch, false},
        FailureCase{"WriteBoardWithoutChipRegister", true, -1, kAfeOz3717, -1, -1, ParameterOutcome::kAfeMismatch, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ParameterRead, TiChipWithBoardThatHasNoChipRegisterGoesOn) {
  Board board(WithFault(-1));
  ParameterSet set;
  EXPECT_EQ(ReadParameters(board.port, 0, kAfeTi, set), ParameterOutcome::kDone);
}

TEST(ParameterWrite, RejectionStopsBeforeTheRejectedRegister) {
  Board board(WithFault(1, 0x25));
  ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
  ASSERT_EQ(WriteParameters(board.port, 0, kAfeOz3717, set), ParameterOutcome::kFailed);
  const sim::BoardState state = board.Snapshot();
  ASSERT_GE(state.writes.size(), 2u);
  // enter, 0x10..0x25 (the board answers 0x25 with the error status), leave without storing
  EXPECT_EQ(state.writes[state.writes.size() - 2].first, 0x25);
  for (const auto& w : state.writes) EXPECT_NE(w.first, 0x26);
  EXPECT_EQ(state.writes.back().first, kRegLeaveSetting);
  EXPECT_EQ(state.writes.back().second, (std::vector<uint8_t>{0x00, 0x00}));
}

TEST(ParameterJob, PortThatCannotOpenReleasesTheFlag) {
  LinkSettings link;
  link.portIndex = 0;
  link.portName = "/nonexistent/tty";
  ParameterSet set;
  EXPECT_EQ(RunParameterRead(link, 0, kAfeOz3717, set), ParameterOutcome::kPortError);
  EXPECT_TRUE(IsPortFree());
  // Another job's flag is waited for, then left as it was.
  ASSERT_TRUE(TryMarkPortBusy());
  EXPECT_EQ(RunParameterRead(link, 0, kAfeOz3717, set, {}, nullptr, 50), ParameterOutcome::kPortBusy);
  EXPECT_FALSE(IsPortFree());
  ReleasePort();
  EXPECT_EQ(ReadOutcomeMessage(ParameterOutcome::kPortError, kLangEnglish),
            "Cannot open the serial port. Check the port settings and the cable, then try again.");
}

}  // namespace
}  // namespace mt
