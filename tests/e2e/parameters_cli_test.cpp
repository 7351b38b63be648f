// bmsctl params against the simulated board: the cloning workflow end to end.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>

#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_page.h"
#include "core/text/catalogue.h"
#include "sim/parameter_module.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// Fixture for driving bmsctl against one simulated board. Start must run before Run or Snapshot,
// because board_ stays null until then. The tests that need no board call test::RunBmsctl directly
// instead.
class ParamsCli : public testing::Test {
 protected:
  void Start(const sim::SimOptions& options = {}) { board_ = test::StartBoard(options); }
  // args is taken by value so "--port <pty path>" can be put in front; every command then talks to
  // this fixture's board.
  test::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", board_->SlavePath()});
    return test::RunBmsctl(args);
  }
  // Board 0's state is copied while the bus mutex is held, so the checks read a consistent picture
  // while the simulator goes on serving the line.
  sim::BoardState Snapshot() {
    std::lock_guard lock(board_->Bus().Mutex());
    return *board_->Bus().Board(0);
  }

  std::unique_ptr<sim::PtySimulator> board_;
  // Scratch directory; dir_.File names the .fig files each test reads and writes.
  test::TempDir dir_;
};

// The whole cloning path: read the board into a, edit a into b, diff b against the board, write b
// with --verify, then compare. After the write, a JSON diff must report nothing.
TEST_F(ParamsCli, ReadEditWriteVerifyLandsInTheStoredSet) {
  Start();
  const std::string a = dir_.File("a.fig"), b = dir_.File("b.fig");
  auto r = Run({"params", "read", "-o", a});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("CellOverVoltage"), std::string::npos);
  EXPECT_NE(r.err.find("100%"), std::string::npos);  // progress on stderr

  r = Run({"params", "edit", a, "CellOVDelay=7", "DeviceName=CLONE-01", "ShortCircuit=320", "RTC=1",
           "ManufactureDate=2024-02-29", "-o", b});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The edit says what it wrote and which fields changed.
  EXPECT_EQ(r.out.rfind("Wrote " + b + ": fields changed from " + a + ": ", 0), 0u) << r.out;
  // Each changed key must open a line of the report; the search looks for a newline followed by
  // the key.
  for (const char* key : {"CellOVDelay", "DeviceName", "RTC", "ManufactureDate"}) {
    EXPECT_NE(r.out.find(std::string("\n") + key), std::string::npos) << key << "\n" << r.out;
  }
  // A field the edit left alone must not be listed among the changes.
  EXPECT_EQ(r.out.find("CellOverVoltage "), std::string::npos) << r.out;
  // Each changed field with what it was and what it is now, in words.
  EXPECT_NE(r.out.find("was 5 s, now 7 s"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("cli."), std::string::npos) << "a text key shown instead of its text:\n" << r.out;

  r = Run({"params", "diff", b});
  // Exit code 3 means the file and the board differ; once b is written, the same diff exits 0.
  EXPECT_EQ(r.exitCode, 3) << r.err;
  for (const char* key : {"CellOVDelay", "DeviceName", "ShortCircuit", "RTC", "ManufactureDate"}) {
    EXPECT_NE(r.out.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(r.out.find("CellOverVoltage "), std::string::npos);

  r = Run({"params", "write", b, "--verify"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("verified"), std::string::npos);

  ParameterSet file;
  ASSERT_EQ(ReadParameterFile(b, file), FileStatus::kOk);
  ParameterSet stored = sim::BoardParameters(Snapshot(), true);
  // The reserved block is copied from the file before comparing, so the equality covers only what
  // a write sends.
  stored.reserved = file.reserved;
  EXPECT_EQ(stored, file);
  // The CellOVDelay=7 edit must reach the stored half-register at 0x3D.
  EXPECT_EQ(*stored.Half(0x3D, false), 7);
  EXPECT_EQ(stored.Text(TextRegister::kDeviceName), "CLONE-01");

  r = Run({"params", "diff", b, "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(nlohmann::json::parse(r.out)["differences"].empty());
}

// A release value too close to the protection value fails param.rule.4. For example, a protection
// of 3650 mV gives a release of 3600 mV, a gap of 50, under the 100 mV the rule asks for.
TEST_F(ParamsCli, WriteRefusesAFileThatBreaksARuleAndSendsNothing) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
  *set.Word(0x25) = *set.Word(0x24) - 50;  // release only 50 mV below the protection
  const std::string bad = dir_.File("bad.fig");
  ASSERT_EQ(WriteParameterFile(bad, set), FileStatus::kOk);
  // The rule check runs before the port is used, whether or not --dry-run is given: both runs exit
  // 2 with the rule's text.
  for (bool dryRun : {false, true}) {
    std::vector<std::string> args = {"params", "write", bad};
    if (dryRun) args.push_back("--dry-run");
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(std::string(Tr("param.rule.4", kLangEnglish))), std::string::npos) << r.err;
  }
  // Not a single write reached the board, not even the request to enter setting mode.
  EXPECT_EQ(Snapshot().writes.size(), 0u);
}

// Lowering CellOverVoltage (0x24) by 50 passes the rules. The dry run only lists the change: it
// exits 3 and shows the new value, for example 3600 when the default is 3650.
TEST_F(ParamsCli, DryRunShowsTheDifferencesAndStoresNothing) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
  const uint32_t onBoard = *set.Word(0x24);
  *set.Word(0x24) = onBoard - 50;
  const std::string f = dir_.File("f.fig");
  ASSERT_EQ(WriteParameterFile(f, set), FileStatus::kOk);
  const auto r = Run({"params", "write", f, "--dry-run"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.out.find("CellOverVoltage"), std::string::npos);
  EXPECT_NE(r.out.find(std::to_string(onBoard - 50)), std::string::npos);
  // Nothing was stored, and the stored 0x24 still holds the board's value.
  const sim::BoardState state = Snapshot();
  EXPECT_EQ(state.storeCount, 0);
  EXPECT_EQ(*sim::BoardParameters(state, true).Word(0x24), onBoard);
}

// The board answers as chip 1 while the tool is told --afe 0. The run exits 1 with the board's
// message, and the board is left outside setting mode.
TEST_F(ParamsCli, OtherChipIsRefusedWithTheBoardsMessage) {
  sim::SimOptions o;
  o.parameters.afe = 1;
  Start(o);
  const auto r = Run({"--afe", "0", "params", "read"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("The board answered as the other chip type."), std::string::npos) << r.err;
  EXPECT_FALSE(Snapshot().settingMode);
}

// show and edit work on files alone, so the board started here must end with no writes.
TEST_F(ParamsCli, ShowAndEditFilesWithoutABoard) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
  std::string content = FormatParameterFile(set);
  const size_t at = content.find("  CycleCount");
  // The erase runs from the two spaces before the key through the line's newline, so the file
  // simply lacks that line.
  content.erase(at, content.find('\n', at) + 1 - at);  // a line missing
  const std::string f = dir_.File("f.fig");
  {
    std::FILE* file = std::fopen(f.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  auto r = Run({"params", "show", f, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["CellOverVoltage"], 3650);
  EXPECT_EQ(j["DeviceName"], "LFP-16S-100A");
  EXPECT_EQ(j["ManufactureDate"], "2023-03-06");
  EXPECT_EQ(j["SC_LOAD"], true);
  // A missing key loads as 0; show still succeeds and only names the key on stderr.
  EXPECT_EQ(j["CycleCount"], 0);
  EXPECT_NE(r.err.find("CycleCount"), std::string::npos);  // reported missing

  const std::string full = dir_.File("full.fig");
  ASSERT_EQ(WriteParameterFile(full, set), FileStatus::kOk);
  // Each assignment is refused with exit 2. 300 is out of CellOVDelay's range, the key does not
  // exist, 9999 is not among ShortCircuit's choices, and a 4200 mV release is above a 3650 mV
  // protection.
  const struct {
    const char* assignment;
    const char* message;
  } refusals[] = {{"CellOVDelay=300", "(CellOVDelay)"},
                  {"NoSuchKey=1", "unknown field"},
                  {"ShortCircuit=9999", "is not one of"},
                  {"CellOVRelease=4200", "at least 100 mV below the protection value"}};
  for (const auto& c : refusals) {
    r = Run({"params", "edit", full, c.assignment, "-o", dir_.File("out.fig")});
    EXPECT_EQ(r.exitCode, 2) << c.assignment;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A file that cannot be opened also exits 2.
  r = Run({"params", "show", dir_.File("missing.fig")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Cannot open the file"), std::string::npos);
  EXPECT_TRUE(Snapshot().writes.empty());
}

// A file with a key missing loads that register as 0; written blind it would
// set, say, the charge overcurrent to 0 mA, which no page rule catches.
TEST_F(ParamsCli, WriteRefusesAFileThatDidNotLoadCompletely) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
  std::string content = FormatParameterFile(set);
  const size_t at = content.find("  OverChargeCurrent");
  content.erase(at, content.find('\n', at) + 1 - at);
  const std::string f = dir_.File("short.fig");
  {
    std::FILE* file = std::fopen(f.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  // The completeness check runs before any port traffic, for a real write and for a dry run alike.
  for (bool dryRun : {false, true}) {
    std::vector<std::string> args = {"params", "write", f};
    if (dryRun) args.push_back("--dry-run");
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find("OverChargeCurrent"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Nothing was written"), std::string::npos) << r.err;
  }
  // Neither run sent anything to the board.
  EXPECT_TRUE(Snapshot().writes.empty());
}

// The same rule in params edit: a file that lacks the discharge overcurrent
// byte must not become a complete-looking file with that byte at 0 (which
// the board reads as the lowest short-circuit threshold and delay), unless
// the missing key itself is given on the command line.
TEST_F(ParamsCli, EditRefusesAnIncompleteFileUnlessEachMissingKeyIsGiven) {
  // No board is started; edit runs on files only.
  const ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
  std::string content = FormatParameterFile(set);
  const size_t at = content.find("  HardDsgOverCurrent");
  content.erase(at, content.find('\n', at) + 1 - at);
  const std::string f = dir_.File("m2.fig");
  {
    std::FILE* file = std::fopen(f.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  // The default value of half-register 0x38 is written out under the missing file key; giving it
  // makes the loaded set complete again.
  const std::string raw = "HardDsgOverCurrent=" + std::to_string(*set.Half(0x38, false));
  const struct {
    const char* name;
    std::vector<std::string> assignments;
    int exitCode;
  } cases[] = {
      {"another key of the same byte does not stand in for it", {"DSGOCP2=10"}, 2},
      {"an unrelated key", {"CellOVDelay=7"}, 2},
      {"the missing key by its file key", {raw}, 0},
      {"the missing key and an edit", {raw, "CellOVDelay=7"}, 0},
      {"the missing key with a value the byte cannot hold", {"HardDsgOverCurrent=256"}, 2},
  };
  for (const auto& c : cases) {
    // The output is removed first, so a file left by an earlier case cannot pass for one this case
    // wrote.
    const std::string out = dir_.File("m3.fig");
    std::remove(out.c_str());
    std::vector<std::string> args = {"params", "edit", f};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    args.insert(args.end(), {"-o", out});
    const auto r = test::RunBmsctl(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
    // HardDsgOverCurrent is named on stderr in every case, the accepted ones included.
    EXPECT_NE(r.err.find("HardDsgOverCurrent"), std::string::npos) << c.name << ": " << r.err;
    std::FILE* written = std::fopen(out.c_str(), "rb");
    EXPECT_EQ(written != nullptr, c.exitCode == 0) << c.name << ": a refused edit writes no file";
    if (!written) continue;
    std::fclose(written);
    ParameterSet loaded;
    FileReport report;
    // An accepted edit writes a file that reads back with a clean report, and 0x38 holds the value
    // that was supplied.
    ASSERT_EQ(ReadParameterFile(out, loaded, &report), FileStatus::kOk) << c.name;
    EXPECT_TRUE(report.Clean()) << c.name;
    EXPECT_EQ(*loaded.Half(0x38, false), *set.Half(0x38, false)) << c.name;
  }
}

// An edit the board could not keep exactly is refused, naming the key the
// technician typed and the form the board would store; nothing is written.
TEST_F(ParamsCli, EditRefusesWhatAFieldCannotHoldExactly) {
  // Each case is a value the board could not store as typed. The message names the key as typed
  // and the nearest form the board would keep, such as 0.2 and 0.3 for 0.25, or 58000 and 58010
  // for 58005.
  const std::string f = dir_.File("full.fig");
  ASSERT_EQ(WriteParameterFile(f, sim::DefaultBoardParameters(kAfeOz3717)), FileStatus::kOk);
  const struct {
    const char* name;
    std::string assignment;
    std::vector<std::string> said;
  } cases[] = {
      {"a name over 31 characters", "DeviceName=" + std::string(32, 'N'),
       {"DeviceName", "32 characters", "\"" + std::string(31, 'N') + "\""}},
      {"a second decimal", "DischargingRate=0.25", {"DischargingRate", "0.2", "0.3"}},
      {"a switch as a word", "KEY_DFET=on", {"KEY_DFET takes 1 (on) or 0 (off)"}},
      {"no such month or day", "ManufactureDate=2024-13-40", {"ManufactureDate: 2024-13-40"}},
      {"the 30th of February", "ManufactureDate=2024-02-30", {"ManufactureDate"}},
      {"a year the register cannot hold", "ManufactureDate=2128-01-01", {"ManufactureDate", "2127"}},
      {"between two 10 mV steps", "PackOverVoltage=58005", {"PackOverVoltage", "58000", "58010"}},
  };
  for (const auto& c : cases) {
    const std::string out = dir_.File("out.fig");
    std::remove(out.c_str());
    const auto r = test::RunBmsctl({"params", "edit", f, c.assignment, "-o", out});
    EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.err;
    for (const auto& text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << r.err;
    // The date is handled through an internal ManufactureDay key that must never appear in a
    // message.
    EXPECT_EQ(r.err.find("ManufactureDay"), std::string::npos) << c.name << ": names an internal key: " << r.err;
    std::FILE* written = std::fopen(out.c_str(), "rb");
    // A refused edit leaves no output file behind.
    EXPECT_EQ(written, nullptr) << c.name;
    if (written) std::fclose(written);
  }
  // The storable neighbours of the refused values go through together.
  const auto ok = test::RunBmsctl({"params", "edit", f, "DischargingRate=0.30", "KEY_DFET=1",
                                   "ManufactureDate=2024-02-29", "PackOverVoltage=58010", "-o", dir_.File("ok.fig")});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

// The write's last position is the page bar's 50 (its full mark); the
// terminal's bar must not fall back from 100 % to 54 %.
TEST_F(ParamsCli, WriteProgressOnlyMovesForward) {
  // Every percentage on stderr must be at least the one before it, and the last must be 100.
  Start();
  const std::string f = dir_.File("f.fig");
  ASSERT_EQ(WriteParameterFile(f, sim::DefaultBoardParameters(kAfeOz3717)), FileStatus::kOk);
  const auto r = Run({"params", "write", f});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int last = -1;
  for (size_t at = r.err.find('%'); at != std::string::npos; at = r.err.find('%', at + 1)) {
    // The scan walks back over digits and spaces from each '%'. For "  54%" that gives "  54";
    // stoi skips the leading spaces and yields 54.
    size_t begin = at;
    while (begin > 0 &&
           (std::isdigit(static_cast<unsigned char>(r.err[begin - 1])) || r.err[begin - 1] == ' ')) {
      --begin;
    }
    const int percent = std::stoi(r.err.substr(begin, at - begin));
    EXPECT_GE(percent, last) << r.err;
    last = percent;
  }
  EXPECT_EQ(last, 100);
}

// Values as a technician reads them: decimal texts as numbers (JSON numbers
// too), identity texts quoted with the board's non-printing bytes escaped so
// they cannot drive the terminal.
TEST_F(ParamsCli, ReadPrintsDecimalsAsNumbersAndEscapesTextBytes) {
  Start();
  {
    // The lock is held while the board's registers are reloaded, because the simulator thread
    // reads them.
    std::lock_guard lock(board_->Bus().Mutex());
    ParameterSet set = sim::DefaultBoardParameters(kAfeOz3717);
    // The bar code carries an ESC sequence, a high byte and a quote. The read must print them as
    // \x1B, \xB5 and \" inside quotes and send no raw ESC.
    set.SetText(TextRegister::kBarCode, "BC\x1b[2J\xB5\"1");
    sim::LoadBoardParameters(*board_->Bus().Board(0), set);
  }
  auto r = Run({"params", "read"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find("\"BC\\x1B[2J\\xB5\\\"1\""), std::string::npos) << r.out;
  // SenseResistor and DischargingRate print as decimals with their units; in JSON they are numbers
  // (0.5 and 0.1).
  EXPECT_NE(r.out.find(" 0.5 m\u03A9\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 0.1 %\n"), std::string::npos) << r.out;
  r = Run({"params", "read", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_DOUBLE_EQ(j["SenseResistor"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(j["DischargingRate"].get<double>(), 0.1);
}

}  // namespace
}  // namespace mt
