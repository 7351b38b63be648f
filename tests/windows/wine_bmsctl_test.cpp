// bmsctl.exe, the Windows build, under wine against the simulated board on
// Linux through a COM port of the wine prefix (a socat pseudo-terminal
// pair): it lists the port, reads the same status as the Linux bmsctl,
// writes a parameter set that lands, exports the history and downloads
// firmware byte for byte, says the same as the Linux bmsctl when the board
// is silent or refuses, leaves the setting mode on Ctrl+C, and names a port
// that another program holds. Run by tests/windows/run-wine-tests.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/comm/serial_port.h"
#include "core/comm/transactions.h"
#include "core/text/catalogue.h"
#include "support/hex_fixture.h"
#include "windows/wine_fixture.h"

namespace mt {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

sim::BoardState Snapshot(sim::Simulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  return *board.Bus().Board(0);
}

int Requests(sim::Simulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  return board.Bus().RegisterRequests();
}

// Each test: a board paced at 9600 baud on a pseudo-terminal, joined to the
// prefix's COM port.
class WineBmsctl : public testing::Test {
 protected:
  void SetUp() override {
    wine_ = test::WineFromEnvironment();
    if (!wine_) GTEST_SKIP() << "no wine prefix given (tests/windows/run-wine-tests sets it up)";
  }

  void StartBoard(sim::SimOptions options = {}, bool frozen = false) {
    options.baud = 9600;
    board_ = test::StartBoard(options);
    if (frozen) {
      std::lock_guard lock(board_->Bus().Mutex());
      for (auto& b : board_->Bus().Boards()) b.pack.frozen = true;
    }
    bridge_ = std::make_unique<test::ComBridge>(board_->SlavePath(), wine_->comLink);
    ASSERT_TRUE(bridge_->Ready()) << "socat did not make " << wine_->comLink;
  }

  // bmsctl.exe on the prefix's COM port.
  test::ProcessResult Windows(std::vector<std::string> args, const test::WhileRunning& whileRunning = {}) {
    args.insert(args.begin(), {"--port", wine_->com});
    return test::RunWine(*wine_, wine_->Bmsctl(), args, 120, whileRunning);
  }
  // The Linux bmsctl on the same line.
  test::ProcessResult Linux(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", wine_->comLink});
    return test::RunBmsctl(args);
  }

  std::optional<test::WineSetup> wine_;
  std::unique_ptr<test::DefaultBoard> board_;
  std::unique_ptr<test::ComBridge> bridge_;
};

TEST_F(WineBmsctl, PortsListsTheMappedComPort) {
  StartBoard();
  const auto listed = test::RunWine(*wine_, wine_->Bmsctl(), {"ports", "--json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const auto ports = nlohmann::json::parse(listed.out);
  bool found = false;
  for (const auto& p : ports) {
    if (p["path"] != wine_->com) continue;
    found = true;
    EXPECT_TRUE(p["openable"].get<bool>()) << p.dump();
  }
  EXPECT_TRUE(found) << listed.out;
  const auto text = test::RunWine(*wine_, wine_->Bmsctl(), {"ports"});
  EXPECT_NE(text.out.find(wine_->com), std::string::npos) << text.out;
}

TEST_F(WineBmsctl, StatusJsonEqualsTheLinuxReading) {
  StartBoard({}, true);
  const auto windows = Windows({"status", "--json"});
  const auto linux = Linux({"status", "--json"});
  ASSERT_EQ(windows.exitCode, 0) << windows.err;
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  EXPECT_EQ(nlohmann::json::parse(windows.out), nlohmann::json::parse(linux.out));
}

// A serial-to-Ethernet converter (tcp://host:port) through winsock: the
// same reading as the Linux bmsctl's, and a converter that is not there
// named the same way.
TEST_F(WineBmsctl, TcpConverterReadsAsOnLinux) {
  sim::SimOptions options;
  options.baud = 9600;
  auto board = test::StartBoardOn(test::Line::kTcp, options);
  {
    std::lock_guard lock(board->Bus().Mutex());
    for (auto& b : board->Bus().Boards()) b.pack.frozen = true;
  }
  const std::vector<std::string> status = {"--lang", "en", "--port", board->PortText(), "status", "--json"};
  const auto windows = test::RunWine(*wine_, wine_->Bmsctl(), status);
  const auto linux = test::RunBmsctl(status);
  ASSERT_EQ(windows.exitCode, 0) << windows.err;
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  EXPECT_EQ(nlohmann::json::parse(windows.out), nlohmann::json::parse(linux.out));
  board->Stop();

  // Nothing listens there any more.
  const std::vector<std::string> refused = {"--lang", "en", "--port", board->PortText(), "status"};
  const auto windowsRefused = test::RunWine(*wine_, wine_->Bmsctl(), refused);
  const auto linuxRefused = test::RunBmsctl(refused);
  EXPECT_EQ(windowsRefused.exitCode, linuxRefused.exitCode);
  EXPECT_NE(windowsRefused.err.find(std::string(Tr("port.refused", Language::kEnglish))), std::string::npos)
      << windowsRefused.err;
  EXPECT_EQ(windowsRefused.err, linuxRefused.err);
}

TEST_F(WineBmsctl, ParametersReadAndWrittenWithVerifyLandInTheStoredSet) {
  StartBoard();
  test::TempDir dir;
  const std::string read = dir.File("read.fig"), edited = dir.File("edited.fig"), back = dir.File("back.fig");
  ASSERT_EQ(Windows({"params", "read", "-o", test::WinePath(read)}).exitCode, 0);
  const auto edit = test::RunWine(*wine_, wine_->Bmsctl(),
                                  {"params", "edit", test::WinePath(read), "CellOVDelay=7", "DeviceName=WINE-01", "-o",
                                   test::WinePath(edited)});
  ASSERT_EQ(edit.exitCode, 0) << edit.err;
  const sim::BoardState before = Snapshot(*board_);
  const auto write = Windows({"params", "write", "--verify", test::WinePath(edited)});
  EXPECT_EQ(write.exitCode, 0) << write.out << write.err;
  const sim::BoardState after = Snapshot(*board_);
  EXPECT_EQ(after.storeCount, before.storeCount + 1);
  EXPECT_FALSE(after.settingMode);
  EXPECT_NE(after.stored, before.stored);
  // What the board stored, read back by the Linux bmsctl, is the file written.
  ASSERT_EQ(Linux({"params", "read", "-o", back}).exitCode, 0);
  EXPECT_EQ(ReadFile(back), ReadFile(edited));
}

TEST_F(WineBmsctl, HistoryExportIsTheLinuxExportByteForByte) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 24;
  StartBoard(options);
  test::TempDir dir;
  // A folder named in Chinese: the path goes through the command line and
  // the file calls whole.
  const std::string folder = dir.File("导出");
  fs::create_directory(folder);
  const auto windows = Windows({"--lang", "zh-CN", "history", "read", "-o", test::WinePath(folder + "/w.xls")});
  ASSERT_EQ(windows.exitCode, 0) << windows.err;
  const auto linux = Linux({"--lang", "zh-CN", "history", "read", "-o", dir.File("l.xls")});
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  const std::string exported = ReadFile(folder + "/w.xls");
  EXPECT_GT(exported.size(), 24u * 40u);
  EXPECT_EQ(exported, ReadFile(dir.File("l.xls")));
  EXPECT_EQ(windows.out, linux.out) << "the list shown";
}

struct FlashCase {
  const char* name;
  int chip;
};

class WineFlash : public WineBmsctl, public testing::WithParamInterface<FlashCase> {};

TEST_P(WineFlash, TheImageArrivesByteForByte) {
  test::TempDir dir;
  sim::SimOptions options;
  options.firmware.chip = GetParam().chip;
  options.firmware.bootBaud = 38400;  // bmsctl's default boot-loader speed
  options.firmware.imageOut = dir.File("received.bin");
  StartBoard(options);
  const auto program = test::Pattern(2048, 11 + GetParam().chip);
  const std::string hex = dir.File("program.hex");
  WriteFile(hex, test::HexProgram(test::kFamilyFlashStart[GetParam().chip], program));
  const auto r = Windows({"--lang", "en", "flash", "--chip", std::to_string(GetParam().chip), test::WinePath(hex)});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Upgrade done!"), std::string::npos) << r.out;
  board_->Stop();
  const std::string received = ReadFile(dir.File("received.bin"));
  EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.end()), program);
}

INSTANTIATE_TEST_SUITE_P(Chips, WineFlash, testing::Values(FlashCase{"Avr", 0}, FlashCase{"Stm32", 3}),
                         [](const auto& row) { return std::string(row.param.name); });

// A board that does not answer, and one that answers with the error status:
// bmsctl.exe says what the Linux bmsctl says (the port named as each names
// it), shows the same and ends with the same exit code.
struct RefusalCase {
  const char* name;
  bool silent;        // the board answers nothing
  int errorRegister;  // the board answers this register with its error status
  std::vector<std::string> command;
  const char* lang;
  bool fails;  // the command ends in failure (else it shows what it could read)
};

class WineRefusal : public WineBmsctl, public testing::WithParamInterface<RefusalCase> {};

TEST_P(WineRefusal, SaysWhatLinuxSays) {
  const RefusalCase& c = GetParam();
  sim::SimOptions options;
  options.faults.dropEveryN = c.silent ? 1 : 0;
  options.faults.errorRegister = c.errorRegister;
  StartBoard(options, true);
  std::vector<std::string> args = {"--lang", c.lang};
  args.insert(args.end(), c.command.begin(), c.command.end());
  const auto windows = Windows(args);
  const auto linux = Linux(args);
  EXPECT_EQ(linux.exitCode != 0, c.fails) << linux.err;
  EXPECT_EQ(windows.exitCode, linux.exitCode) << windows.err;
  EXPECT_EQ(Replaced(windows.err, wine_->com, "PORT"), Replaced(linux.err, wine_->comLink, "PORT"));
  EXPECT_EQ(windows.out, linux.out);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, WineRefusal,
    testing::Values(RefusalCase{"SilentBoard", true, -1, {"settings", "hours"}, "en", true},
                    RefusalCase{"SilentBoardInChinese", true, -1, {"settings", "hours"}, "zh-CN", true},
                    RefusalCase{"ErrorStatus", false, 0x10, {"params", "read"}, "en", true},
                    RefusalCase{"ErrorStatusInTraditionalChinese", false, 0x06, {"settings", "hours"}, "zh-TW", true},
                    RefusalCase{"ErrorStatusOnTheBasicInformation", false, 0x03, {"status"}, "en", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Ctrl+C (the console's control event, as from the keyboard) in the middle
// of a parameter write: the board leaves its setting mode without storing,
// and bmsctl.exe says so with the cancelled exit code. (Ctrl+Break takes the
// same path in bmsctl.exe; wine does not hand it to a program's handler.)
TEST_F(WineBmsctl, CtrlCDuringAParameterWriteLeavesTheBoardOutOfSettingMode) {
  StartBoard();
  test::TempDir dir;
  const std::string a = dir.File("a.fig"), b = dir.File("b.fig"), trigger = dir.File("event");
  ASSERT_EQ(Linux({"params", "read", "-o", a}).exitCode, 0);
  ASSERT_EQ(test::RunBmsctl({"params", "edit", a, "CellOVDelay=7", "DeviceName=CLONE-01", "-o", b}).exitCode, 0);
  const sim::BoardState before = Snapshot(*board_);

  bool sent = false;
  const auto r = test::RunWine(
      *wine_, wine_->Helper("console_event"),
      {test::WinePath(trigger), "c", wine_->Bmsctl(), "--lang", "en", "--port", wine_->com, "params", "write",
       test::WinePath(b)},
      120, [&](int) {
        if (sent) return;
        std::lock_guard lock(board_->Bus().Mutex());
        const sim::BoardState& state = *board_->Bus().Board(0);
        if (!state.settingMode || state.writes.size() < 10) return;
        WriteFile(trigger, "now");
        sent = true;
      });
  ASSERT_TRUE(sent) << "the write ended before the event: " << r.err;
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("Cancelled: nothing was stored and the board is not left in its setting mode."),
            std::string::npos)
      << r.err;
  const sim::BoardState after = Snapshot(*board_);
  EXPECT_FALSE(after.settingMode);
  EXPECT_EQ(after.storeCount, before.storeCount);
  EXPECT_EQ(after.leaveCount, before.leaveCount + 1);
  EXPECT_EQ(after.stored, before.stored);
  ASSERT_FALSE(after.writes.empty());
  EXPECT_EQ(after.writes.back(), (std::pair<uint8_t, std::vector<uint8_t>>{kRegLeaveSetting, {0x00, 0x00}}));
}

// A second Ctrl+C while the job still waits on the board ends bmsctl.exe at
// once, by the system's own handling of the key: not by the job's way out
// (no "Cancelled", not its exit code), and nothing stored. (Windows gives
// the exit code STATUS_CONTROL_C_EXIT; wine gives 0.)
TEST_F(WineBmsctl, ASecondCtrlCEndsBmsctlAtOnce) {
  sim::SimOptions options;
  options.faults.delayMs = 400;  // every reply late: the job is still waiting when the second Ctrl+C comes
  StartBoard(options);
  test::TempDir dir;
  const std::string a = dir.File("a.fig"), trigger = dir.File("event");
  {
    auto quick = test::StartBoard();  // the file comes from a board that answers at once
    ASSERT_EQ(test::RunBmsctl({"--port", quick->SlavePath(), "params", "read", "-o", a}).exitCode, 0);
  }
  bool sent = false;
  const auto r = test::RunWine(
      *wine_, wine_->Helper("console_event"),
      {test::WinePath(trigger), "c-twice", wine_->Bmsctl(), "--lang", "en", "--port", wine_->com, "params", "write",
       test::WinePath(a)},
      120, [&](int) {
        if (sent) return;
        std::lock_guard lock(board_->Bus().Mutex());
        const sim::BoardState& state = *board_->Bus().Board(0);
        if (!state.settingMode || state.writes.size() < 3) return;
        WriteFile(trigger, "now");
        sent = true;
      });
  ASSERT_TRUE(sent) << r.err;
  EXPECT_NE(r.exitCode, 4) << "ended by the second Ctrl+C, not by the job: " << r.err;
  EXPECT_EQ(r.err.find("Cancelled:"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(*board_).storeCount, 0);
}

// Another program holds the line (here the Linux build of this tool, which
// opens it exclusively; wine itself does not keep a COM port to one
// program): bmsctl.exe names it in the language asked for, and nothing
// reaches the board.
TEST_F(WineBmsctl, APortHeldByAnotherProgramIsNamedAndNothingIsSent) {
  if (!wine_->exclusive) GTEST_SKIP() << "the wine prefix's server may open a line held exclusively (root)";
  StartBoard();
  SerialPort holder(wine_->comLink);
  ASSERT_TRUE(holder.Open(9600, 0)) << "cannot take " << wine_->comLink;
  for (Language lang : {Language::kEnglish, Language::kSimplified, Language::kTraditional}) {
    const auto r = Windows({"--lang", std::string(LanguageCode(lang)), "status"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(Tr("port.busy", lang))), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(wine_->com), std::string::npos) << r.err;
  }
  EXPECT_EQ(Requests(*board_), 0) << "a request reached the board";
}

}  // namespace
}  // namespace mt
