// bmsctl's one exit-code table, and stopping a job by a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "core/comm/transactions.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "Exit codes:" block up to its first empty line (or the end).
std::string ExitCodeBlock(const std::string& text) {
  const size_t start = text.find("Exit codes:\n");
  if (start == std::string::npos) return {};
  size_t end = text.find("\n\n", start);
  if (end == std::string::npos) end = text.size();
  std::string block = text.substr(start, end - start);
  if (const size_t fence = block.find("\n```"); fence != std::string::npos) block.resize(fence);
  while (!block.empty() && block.back() == '\n') block.pop_back();
  return block;
}

TEST(BmsctlExitCodes, TheReadmeShowsTheTableOfTheHelp) {
  const auto help = test::RunBmsctl({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::string fromHelp = ExitCodeBlock(help.out);
  ASSERT_FALSE(fromHelp.empty()) << help.out;
  EXPECT_EQ(ExitCodeBlock(ReadText(MT_README_PATH)), fromHelp);
}

TEST(BmsctlExitCodes, ACommandLineThatDoesNotParseIsBadInput) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"statsu"}, {"--address", "99", "status"}, {"params", "write"}, {"flash", "--chip", "9", "x.hex"}}) {
    EXPECT_EQ(test::RunBmsctl(args).exitCode, 2) << args.front();
  }
}

// ---- a signal in the middle of a job ----

int Requests(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  return board.Bus().RegisterRequests();
}

sim::BoardState Snapshot(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  return *board.Bus().Board(0);
}

// Sends `signal` once the board is in its setting mode with `writes` word
// writes taken.
test::WhileRunning SignalMidWrite(sim::PtySimulator& board, int signal, size_t writes, bool& sent) {
  return [&board, signal, writes, &sent](int pid) {
    if (sent) return;
    std::lock_guard lock(board.Bus().Mutex());
    const sim::BoardState& state = *board.Bus().Board(0);
    if (!state.settingMode || state.writes.size() < writes) return;
    ::kill(pid, signal);
    sent = true;
  };
}

struct SignalCase {
  const char* name;
  int signal;
};

class InterruptedParamsWrite : public testing::TestWithParam<SignalCase> {};

// The write is stopped between two registers: the board leaves its setting
// mode without storing, nothing of the new set is kept, bmsctl says so and
// exits with the cancelled code.
TEST_P(InterruptedParamsWrite, LeavesTheBoardOutOfSettingModeWithNothingStored) {
  auto board = test::StartBoard();
  test::TempDir dir;
  const std::string a = dir.File("a.fig"), b = dir.File("b.fig");
  const std::string port = board->SlavePath();
  ASSERT_EQ(test::RunBmsctl({"--port", port, "params", "read", "-o", a}).exitCode, 0);
  ASSERT_EQ(test::RunBmsctl({"params", "edit", a, "CellOVDelay=7", "DeviceName=CLONE-01", "-o", b}).exitCode, 0);
  const sim::BoardState before = Snapshot(*board);

  bool sent = false;
  const auto r = test::RunBmsctl({"--port", port, "params", "write", b}, {}, 60, {},
                                 SignalMidWrite(*board, GetParam().signal, 10, sent));
  ASSERT_TRUE(sent) << "the write ended before the signal: " << r.err;
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("Cancelled: nothing was stored and the board is not left in its setting mode."),
            std::string::npos)
      << r.err;

  const sim::BoardState after = Snapshot(*board);
  EXPECT_FALSE(after.settingMode);
  EXPECT_EQ(after.storeCount, before.storeCount);
  EXPECT_EQ(after.leaveCount, before.leaveCount + 1);
  EXPECT_EQ(after.stored, before.stored);
  EXPECT_EQ(after.working, before.working);
  ASSERT_FALSE(after.writes.empty());
  EXPECT_EQ(after.writes.back(), (std::pair<uint8_t, std::vector<uint8_t>>{kRegLeaveSetting, {0x00, 0x00}}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedParamsWrite,
                         testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                                         SignalCase{"SIGHUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& row) { return std::string(row.param.name); });

TEST(InterruptedParamsWrite, ASecondSignalEndsBmsctlAtOnce) {
  sim::SimOptions options;
  options.faults.delayMs = 400;  // every reply late: the job is still waiting when the second signal comes
  auto board = test::StartBoard(options);
  test::TempDir dir;
  const std::string a = dir.File("a.fig");
  auto quick = test::StartBoard();  // the file comes from a board that answers at once
  ASSERT_EQ(test::RunBmsctl({"--port", quick->SlavePath(), "params", "read", "-o", a}).exitCode, 0);
  bool first = false, sent = false;
  const auto firstSignal = SignalMidWrite(*board, SIGINT, 3, first);
  const auto r = test::RunBmsctl({"--port", board->SlavePath(), "params", "write", a}, {}, 60, {}, [&](int pid) {
    if (!first) return firstSignal(pid);
    if (sent) return;
    ::kill(pid, SIGINT);  // a tick later: two signals at once would arrive as one
    sent = true;
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(r.exitCode, -1) << "ended by the signal itself: " << r.err;
  EXPECT_EQ(Snapshot(*board).storeCount, 0);
}

TEST(InterruptedHistoryRead, KeepsTheRecordsReceived) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 400;
  auto board = test::StartBoard(options);
  bool sent = false;
  const auto r = test::RunBmsctl({"--port", board->SlavePath(), "history", "read"}, {}, 120, {}, [&](int pid) {
    if (sent || Requests(*board) < 20) return;
    ::kill(pid, SIGTERM);
    sent = true;
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("Reading cancelled; the records received so far are kept."), std::string::npos) << r.err;
  // The heading and a row per record received: some, not all.
  size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_GT(lines, 10u) << r.out;
  EXPECT_LT(lines, 401u);
}

TEST(InterruptedMonitor, StopsInsideAWaitForASilentBoard) {
  sim::SimOptions options;
  options.faults.silentRegister = 0x03;  // every cycle waits out its first read
  auto board = test::StartBoard(options);
  bool sent = false;
  const auto r = test::RunBmsctl({"--port", board->SlavePath(), "monitor"}, {}, 60, {}, [&](int pid) {
    if (sent || Requests(*board) < 1) return;
    ::kill(pid, SIGINT);
    sent = true;
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(r.exitCode, 4) << "stopped before any cycle succeeded: " << r.err;
  EXPECT_NE(r.err.find("Reading stopped."), std::string::npos) << r.err;
  EXPECT_LE(Requests(*board), 2) << "no attempt after the signal";
}

}  // namespace
}  // namespace mt
