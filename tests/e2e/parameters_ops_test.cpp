// Parameter read and write against the simulated board over a pty.
#include <gtest/gtest.h>

#include "core/comm/board_job.h"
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

// A simulated board together with a port already opened on its pty, as the core read and write
// calls expect. The open uses EXPECT because a constructor cannot ASSERT.
struct Board {
  std::unique_ptr<sim::PtySimulator> sim;
  SerialPort port;

  explicit Board(const sim::SimOptions& options = {}) : sim(test::StartBoard(options)) {
    EXPECT_TRUE(port.Open(sim->SlavePath(), 9600, kOneStopBit));
  }
  // A copy of board 0 taken under the bus mutex, safe to inspect while the simulator runs.
  sim::BoardState Snapshot() {
    std::lock_guard lock(sim->Bus().Mutex());
    return *sim->Bus().Board(0);
  }
};

// Builds simulator options for a chip type and injected faults. Judging by the case names below,
// -1 means no such fault, and a chip type of -1 means a board with no chip register.
sim::SimOptions WithFault(int afe, int errorRegister = -1, int silentRegister = -1) {
  sim::SimOptions o;
  o.parameters.afe = afe;
  o.faults.errorRegister = errorRegister;
  o.faults.silentRegister = silentRegister;
  return o;
}

// A read enters setting mode, reads every group, and leaves exactly once without storing. Progress
// runs from 1 to 93, each position once and in order.
TEST(ParameterRead, ReadsTheBoardAndLeavesWithoutStoring) {
  Board board;
  ParameterSet set;
  std::vector<int> positions;
  ASSERT_EQ(ReadParameters(board.port, 0, kAfeOz3717, set, [&](int p) { positions.push_back(p); }).outcome,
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

// Values collected from the page are written and stored once. Afterwards the board holds exactly
// that set, apart from the reserved block.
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
  ASSERT_EQ(WriteParameters(board.port, 0, kAfeOz3717, set, [&](int p) { positions.push_back(p); }).outcome,
            ParameterOutcome::kDone);
  const sim::BoardState state = board.Snapshot();
  ParameterSet stored = sim::BoardParameters(state, true);
  EXPECT_EQ(stored.reserved, sim::DefaultBoardParameters(kAfeOz3717).reserved);  // 0xAA is never written
  stored.reserved = set.reserved;
  EXPECT_EQ(stored, set);
  EXPECT_EQ(state.storeCount, 1);
  EXPECT_FALSE(state.settingMode);
  // An empty bar code is stored as a single zero byte.
  EXPECT_EQ(state.working.at(kRegBarCode), std::vector<uint8_t>{0});  // empty bar code: counted [0]
  ASSERT_FALSE(positions.empty());
  // Progress ends at kWriteLastPosition, followed by kWriteProgressRange.
  EXPECT_EQ(positions.back(), kWriteProgressRange);
  EXPECT_EQ(positions[positions.size() - 2], kWriteLastPosition);
}

// One failure scenario: read or write, the board's and the tool's chip types, where the board
// errors or falls silent, the outcome expected, and whether setting mode was ever entered.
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
  // The before snapshot lets the test show that neither the stored nor the working registers
  // changed.
  const sim::BoardState before = board.Snapshot();
  ParameterPage page(c.toolAfe);
  page.SetText("DeviceName", "CHANGED");
  page.SetText("CellOverVoltage", "4300");
  ParameterSet set;
  ASSERT_TRUE(page.CollectParameters(set, kLangEnglish).ok);
  const ParameterOutcome outcome = c.write ? WriteParameters(board.port, 0, c.toolAfe, set).outcome
                                           : ReadParameters(board.port, 0, c.toolAfe, set).outcome;
  EXPECT_EQ(outcome, c.outcome);
  const sim::BoardState after = board.Snapshot();
  EXPECT_FALSE(after.settingMode);
  EXPECT_EQ(after.storeCount, 0);
  EXPECT_EQ(after.stored, before.stored);
  EXPECT_EQ(after.working, before.working);
  // Setting mode is left exactly once when it was entered, and never when the chip check failed
  // first; in that case nothing at all is written.
  EXPECT_EQ(after.leaveCount, c.entered ? 1 : 0);
  if (!c.entered) {
    EXPECT_TRUE(after.writes.empty());
  }
}

// Two writes rejected partway (0x25 and the text register 0xA1), a read that goes silent at 0x30,
// and three chip mismatches caught before setting mode.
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

// A board silent at the chip register is asked the basic information every
// board answers: silent there too, it is not answering at all (the cable,
// the port, the address), whichever chip is chosen; answering there, it has
// no chip register and is the other chip (or, for the TI chip, goes on).
TEST(ParameterCheck, SilentBoardIsNotCalledTheOtherChip) {
  struct Case {
    const char* name;
    bool silent;  // the board answers nothing at all
    int boardAfe;
    Afe toolAfe;
    ParameterOutcome outcome;
    uint32_t reg;  // the read the failure names
  } cases[] = {
      {"silent board, OZ chip chosen", true, 1, kAfeOz3717, ParameterOutcome::kNoAnswer, 0x03},
      {"silent board, TI chip chosen", true, 1, kAfeTi, ParameterOutcome::kNoAnswer, 0x03},
      {"board without the chip register, OZ chip chosen", false, -1, kAfeOz3717, ParameterOutcome::kAfeMismatch,
       0x00},
  };
  for (const Case& c : cases) {
    sim::SimOptions options = WithFault(c.boardAfe);
    // dropEveryN = 1 drops every request, so the board answers nothing at all.
    if (c.silent) options.faults.dropEveryN = 1;
    auto board = test::StartBoard(options);
    ParameterSet set;
    const ParameterResult r =
        RunParameterRead(SessionFor(BoardJobKind::kParameterRead, test::LinkTo(*board)), 0, c.toolAfe, set);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.failure.error, TransactionError::kNoReply) << c.name;
    // The failure names the register whose read got no reply: 0x03 when the board is silent
    // everywhere, 0x00 when only the chip register is missing.
    EXPECT_EQ(r.failure.reg, c.reg) << c.name;
    std::lock_guard lock(board->Bus().Mutex());
    EXPECT_TRUE(board->Bus().Board(0)->writes.empty()) << c.name << ": nothing is written";
  }
  // The message joins the outcome's advice with the failing register and the error's text.
  EXPECT_EQ(ReadOutcomeMessage({ParameterOutcome::kNoAnswer, {TransactionError::kNoReply, 0x03}}, kLangEnglish),
            "The board did not answer. Check the cable, the port and the device address, then try again. "
            "(register 0x03: the board did not answer in time)");
}

TEST(ParameterCheck, BmsctlSaysASilentBoardDidNotAnswer) {
  sim::SimOptions options;
  options.faults.dropEveryN = 1;
  auto board = test::StartBoard(options);
  const auto r = test::RunBmsctl({"--port", board->SlavePath(), "--lang", "2", "params", "read"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("The board did not answer. Check the cable, the port and the device address"),
            std::string::npos)
      << r.err;
  // A silent board must never be reported as the other chip.
  EXPECT_EQ(r.err.find("other chip"), std::string::npos) << r.err;
}

// With the TI chip chosen, a board without a chip register is read as usual.
TEST(ParameterRead, TiChipWithBoardThatHasNoChipRegisterGoesOn) {
  Board board(WithFault(-1));
  ParameterSet set;
  EXPECT_EQ(ReadParameters(board.port, 0, kAfeTi, set).outcome, ParameterOutcome::kDone);
}

// The write stops at the register the board rejects. The last two writes are 0x25 and then a
// leave-setting request of two zero bytes, which does not store; 0x26 is never sent.
TEST(ParameterWrite, RejectionStopsBeforeTheRejectedRegister) {
  Board board(WithFault(1, 0x25));
  ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
  ASSERT_EQ(WriteParameters(board.port, 0, kAfeOz3717, set).outcome, ParameterOutcome::kFailed);
  const sim::BoardState state = board.Snapshot();
  ASSERT_GE(state.writes.size(), 2u);
  // enter, 0x10..0x25 (the board answers 0x25 with the error status), leave without storing
  EXPECT_EQ(state.writes[state.writes.size() - 2].first, 0x25);
  for (const auto& w : state.writes) EXPECT_NE(w.first, 0x26);
  EXPECT_EQ(state.writes.back().first, kRegLeaveSetting);
  EXPECT_EQ(state.writes.back().second, (std::vector<uint8_t>{0x00, 0x00}));
}

// A port that fails to open still clears the busy flag.
TEST(ParameterJob, PortThatCannotOpenReleasesTheFlag) {
  LinkSettings link;
  link.portIndex = 0;
  link.portName = "/nonexistent/tty";
  ParameterSet set;
  const SessionSettings session = SessionFor(BoardJobKind::kParameterRead, link);
  EXPECT_EQ(RunParameterRead(session, 0, kAfeOz3717, set).outcome, ParameterOutcome::kPortError);
  EXPECT_TRUE(IsPortFree());
  // Another job's flag is waited for, then left as it was.
  ASSERT_TRUE(TryMarkPortBusy());
  SessionSettings shortWait = session;
  shortWait.waitLimitMs = 50;
  EXPECT_EQ(RunParameterRead(shortWait, 0, kAfeOz3717, set).outcome, ParameterOutcome::kPortBusy);
  EXPECT_FALSE(IsPortFree());
  ReleasePort();
  EXPECT_EQ(ReadOutcomeMessage(ParameterOutcome::kPortError, kLangEnglish),
            "Cannot open the serial port. Check the port settings and the cable, then try again.");
}

}  // namespace
}  // namespace mt
