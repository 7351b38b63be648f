/*
 * Drives the direct maintenance commands against a simulated board, once through RunDirectCommand
 * on an opened SerialPort and once through bmsctl on the board's pty path. Each check compares the
 * outcome and its translated message, the exact sequence of word writes the board received, and
 * the board state read under the bus mutex. In the cases shown, every successful command starts
 * with a {0x00, 0x6B2E} write. Only capacity, MOSFET and exit end with {0x01, 0}.
 */
#include "core/maintenance/direct_commands.h"

#include "core/text/catalogue.h"
#include "e2e/maintenance_support.h"

namespace mt {
namespace {

using test::WordWrites;

// Each case gets a fresh board, so the expected write list holds only that command's writes.
TEST(DirectCommandsE2e, EachCommandWritesAndActsOnThePack) {
  struct Case {
    const char* name;
    DirectCommand command;
    DirectCommandInput input;
    // The capacity goes out in tens of mAh: 1234 becomes 123, which the pack then reports as
    // remaining. Both MOSFET flags set write 3; both clear write 0.
    WordWrites writes;
    // The three balancing commands write no {0x01, 0}. The board is therefore still in its setting
    // mode afterwards, close balancing included.
    bool settingModeAfter;
    const char* english;
  } cases[] = {
      {"capacity 1234 mAh", DirectCommand::kEditCapacity, {1234, false, false},
       {{0x00, 0x6B2E}, {0xE0, 123}, {0x01, 0}}, false, "Remaining capacity set."},
      {"MOSFETs both off", DirectCommand::kMosMode, {0, true, true}, {{0x00, 0x6B2E}, {0xE1, 3}, {0x01, 0}}, false,
       "MOSFETs switched."},
      {"MOSFETs both on", DirectCommand::kMosMode, {0, false, false}, {{0x00, 0x6B2E}, {0xE1, 0}, {0x01, 0}}, false,
       "MOSFETs switched."},
      {"odd balancing stays in the setting mode", DirectCommand::kOddBalance, {}, {{0x00, 0x6B2E}, {0xE2, 1}}, true,
       "Balancing of the odd cells started. The board stays in its setting mode while it balances."},
      {"even balancing", DirectCommand::kEvenBalance, {}, {{0x00, 0x6B2E}, {0xE2, 2}}, true,
       "Balancing of the even cells started. The board stays in its setting mode while it balances."},
      {"close balancing", DirectCommand::kCloseBalance, {}, {{0x00, 0x6B2E}, {0xE2, 3}}, true, "Balancing stopped."},
      {"exit", DirectCommand::kExitMode, {}, {{0x00, 0x6B2E}, {0x01, 0}}, false, "The board has left its setting mode."},
  };
  for (const auto& c : cases) {
    auto board = test::StartBoard();
    SerialPort port;
    test::OpenOn(port, *board);
    const DirectCommandResult outcome = RunDirectCommand(port, 0, c.command, c.input);
    EXPECT_EQ(outcome.outcome, DirectCommandOutcome::kDone) << c.name;
    EXPECT_EQ(Tr(DirectCommandMessage(c.command, outcome).textKey, kLangEnglish), c.english) << c.name;
    EXPECT_EQ(test::WordWritesOf(*board), c.writes) << c.name;
    // The lock is held to the end of this loop pass, so every board field below is read under it.
    std::lock_guard lock(board->Bus().Mutex());
    const sim::BoardState& b = *board->Bus().Board(0);
    EXPECT_EQ(b.settingMode, c.settingModeAfter) << c.name;
    if (c.command == DirectCommand::kEditCapacity) {
      EXPECT_EQ(b.pack.remaining, 123);
    }
    if (c.command == DirectCommand::kMosMode && c.input.chargeOff) {
      EXPECT_EQ(b.pack.fet, 0);
    }
    if (c.command == DirectCommand::kOddBalance) {
      EXPECT_EQ(b.pack.balanceMode, 1);
    }
  }
}

TEST(DirectCommandsE2e, FailuresAndTheSettingMode) {
  {
    sim::SimOptions options;
    // errorRegister names the register the simulator answers with an error. With 0x00 the very
    // first write fails, so the outcome is kEnterFailed.
    options.faults.errorRegister = 0x00;
    auto board = test::StartBoard(options);
    SerialPort port;
    test::OpenOn(port, *board);
    const DirectCommandResult outcome = RunDirectCommand(port, 0, DirectCommand::kEditCapacity, {});
    EXPECT_EQ(outcome.outcome, DirectCommandOutcome::kEnterFailed);
    EXPECT_EQ(Tr(DirectCommandMessage(DirectCommand::kEditCapacity, outcome).textKey, kLangSimplified),
              "与BMS通讯失败，无法进入设置模式！请检查连线后重试。");
  }
  {
    // A failed command write still leaves the setting mode.
    sim::SimOptions options;
    // With 0xE1 the enter write succeeds and only the MOSFET write fails, which gives
    // kWriteFailed.
    options.faults.errorRegister = 0xE1;
    auto board = test::StartBoard(options);
    SerialPort port;
    test::OpenOn(port, *board);
    const DirectCommandResult outcome = RunDirectCommand(port, 0, DirectCommand::kMosMode, {0, true, false});
    EXPECT_EQ(outcome.outcome, DirectCommandOutcome::kWriteFailed);
    EXPECT_EQ(Tr(DirectCommandMessage(DirectCommand::kMosMode, outcome).textKey, kLangEnglish),
              "Switching the MOSFETs failed. Check the connection and try again.");
    std::lock_guard lock(board->Bus().Mutex());
    EXPECT_FALSE(board->Bus().Board(0)->settingMode);
  }
}

// Two bmsctl runs on one board. The write list below shows both exchanges in full: the enter word,
// then 0xE2 for odd balancing; the enter word again, then {0x01, 0} for exit. --lang 2 gives
// English output and --lang 0 Chinese.
TEST(ControlCli, OddBalanceThenExitAreTwoCompleteExchanges) {
  auto board = test::StartBoard();
  const std::string port = board->SlavePath();
  auto odd = test::RunBmsctl({"--port", port, "--lang", "2", "control", "balance", "odd"});
  EXPECT_EQ(odd.exitCode, 0) << odd.err;
  // The board stays in its setting mode while it balances: the technician
  // is told how to end it.
  EXPECT_EQ(odd.out,
            "Balancing of the odd cells started. The board stays in its setting mode while it balances.\n"
            "Run 'bmsctl control exit' when balancing is done, so the board leaves its setting mode.\n");
  auto exit = test::RunBmsctl({"--port", port, "--lang", "0", "control", "exit"});
  EXPECT_EQ(exit.exitCode, 0) << exit.err;
  EXPECT_EQ(exit.out, "已退出设置模式\n");
  EXPECT_EQ(test::WordWritesOf(*board), (WordWrites{{0x00, 0x6B2E}, {0xE2, 1}, {0x00, 0x6B2E}, {0x01, 0}}));

  // 655350 mAh is the largest accepted value: divided by ten it is 65535, the largest 16-bit word.
  // 655351 exits with 2.
  auto big = test::RunBmsctl({"--port", port, "--lang", "2", "control", "capacity", "655351"});
  EXPECT_EQ(big.exitCode, 2);
  EXPECT_NE(big.err.find("The remaining capacity is too large: at most 655350 mAh."), std::string::npos);
  auto max = test::RunBmsctl({"--port", port, "--json", "control", "capacity", "655350"});
  EXPECT_EQ(max.exitCode, 0) << max.err;
  EXPECT_NE(max.out.find("\"ok\": true"), std::string::npos) << max.out;
  auto mos = test::RunBmsctl({"--port", port, "control", "mos", "--dsg-off"});
  EXPECT_EQ(mos.exitCode, 0) << mos.err;
  // Counting back from the end: the mos run wrote {0x00, 0x6B2E}, {0xE1, 2} and {0x01, 0}. Before
  // that, the capacity run ended with {0xE0, 65535} and {0x01, 0}. So the capacity word is fifth
  // from the end and the MOSFET word second. --dsg-off alone writes 2.
  const auto writes = test::WordWritesOf(*board);
  EXPECT_EQ(writes[writes.size() - 5], (std::pair<int, int>{0xE0, 65535}));
  EXPECT_EQ(writes[writes.size() - 2], (std::pair<int, int>{0xE1, 2}));
}

}  // namespace
}  // namespace mt
