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

class ParamsCli : public testing::Test {
 protected:
  void Start(const sim::SimOptions& options = {}) { board_ = test::StartBoard(options); }
  test::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", board_->SlavePath()});
    return test::RunBmsctl(args);
  }
  sim::BoardState Snapshot() {
    std::lock_guard lock(board_->Bus().Mutex());
    return *board_->Bus().Board(0);
  }

  std::unique_ptr<sim::PtySimulator> board_;
  test::TempDir dir_;
};

TEST_F(ParamsCli, ReadEditWriteVerifyLandsInTheStoredSet) {
  Start();
  const std::string a = dir_.File("a.fig"), b = dir_.File("b.fig");
  auto r = Run({"params", "read", "-o", a});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("CellOverVoltage"), std::string::npos);
  EXPECT_NE(r.err.find("100%"), std::string::npos);  // progress on stderr

  r = Run({"params", "edit", a, "CellOVDelay=7", "DeviceName=CLONE-01", "ShortCircuit=32", "RTC=1",
           "ManufactureDate=2024-02-29", "-o", b});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  r = Run({"params", "diff", b});
  EXPECT_EQ(r.exitCode, 1) << r.err;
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
  stored.reserved = file.reserved;
  EXPECT_EQ(stored, file);
  EXPECT_EQ(*stored.Half(0x3D, false), 7);
  EXPECT_EQ(stored.Text(TextRegister::kDeviceName), "CLONE-01");

  r = Run({"params", "diff", b, "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(nlohmann::json::parse(r.out)["differences"].empty());
}

TEST_F(ParamsCli, WriteRefusesAFileThatBreaksARuleAndSendsNothing) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(1);
  *set.Word(0x25) = *set.Word(0x24) - 50;  // release only 50 mV below the protection
  const std::string bad = dir_.File("bad.fig");
  ASSERT_EQ(WriteParameterFile(bad, set), FileStatus::kOk);
  for (bool dryRun : {false, true}) {
    std::vector<std::string> args = {"params", "write", bad};
    if (dryRun) args.push_back("--dry-run");
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(std::string(Tr("param.rule.4", kLangEnglish))), std::string::npos) << r.err;
  }
  EXPECT_EQ(Snapshot().writes.size(), 0u);
}

TEST_F(ParamsCli, DryRunShowsTheDifferencesAndStoresNothing) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(1);
  const uint32_t onBoard = *set.Word(0x24);
  *set.Word(0x24) = onBoard - 50;
  const std::string f = dir_.File("f.fig");
  ASSERT_EQ(WriteParameterFile(f, set), FileStatus::kOk);
  const auto r = Run({"params", "write", f, "--dry-run"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("CellOverVoltage"), std::string::npos);
  EXPECT_NE(r.out.find(std::to_string(onBoard - 50)), std::string::npos);
  const sim::BoardState state = Snapshot();
  EXPECT_EQ(state.storeCount, 0);
  EXPECT_EQ(*sim::BoardParameters(state, true).Word(0x24), onBoard);
}

TEST_F(ParamsCli, OtherChipIsRefusedWithTheBoardsMessage) {
  sim::SimOptions o;
  o.afe = 1;
  Start(o);
  const auto r = Run({"--afe", "0", "params", "read"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("芯片选择不对！请重试"), std::string::npos) << r.err;
  EXPECT_FALSE(Snapshot().settingMode);
}

TEST_F(ParamsCli, ShowAndEditFilesWithoutABoard) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(1);
  std::string content = FormatParameterFile(set);
  const size_t at = content.find("  CycleCount");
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
  EXPECT_EQ(j["CycleCount"], 0);
  EXPECT_NE(r.err.find("CycleCount"), std::string::npos);  // reported missing

  const struct {
    const char* assignment;
    const char* message;
  } refusals[] = {{"CellOVDelay=300", "(CellOVDelay)"},
                  {"NoSuchKey=1", "unknown field"},
                  {"ShortCircuit=9999", "is not one of"},
                  {"CellOVRelease=4200", "100mV"}};
  for (const auto& c : refusals) {
    r = Run({"params", "edit", f, c.assignment, "-o", dir_.File("out.fig")});
    EXPECT_EQ(r.exitCode, 2) << c.assignment;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  r = Run({"params", "show", dir_.File("missing.fig")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Opening file error"), std::string::npos);
  EXPECT_TRUE(Snapshot().writes.empty());
}

// A file with a key missing loads that register as 0; written blind it would
// set, say, the charge overcurrent to 0 mA, which no page rule catches.
TEST_F(ParamsCli, WriteRefusesAFileThatDidNotLoadCompletely) {
  Start();
  ParameterSet set = sim::DefaultBoardParameters(1);
  std::string content = FormatParameterFile(set);
  const size_t at = content.find("  OverChargeCurrent");
  content.erase(at, content.find('\n', at) + 1 - at);
  const std::string f = dir_.File("short.fig");
  {
    std::FILE* file = std::fopen(f.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  for (bool dryRun : {false, true}) {
    std::vector<std::string> args = {"params", "write", f};
    if (dryRun) args.push_back("--dry-run");
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find("OverChargeCurrent"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Snapshot().writes.empty());
}

// The write's last position is the page bar's 50 (its full mark); the
// terminal's bar must not fall back from 100 % to 54 %.
TEST_F(ParamsCli, WriteProgressOnlyMovesForward) {
  Start();
  const std::string f = dir_.File("f.fig");
  ASSERT_EQ(WriteParameterFile(f, sim::DefaultBoardParameters(1)), FileStatus::kOk);
  const auto r = Run({"params", "write", f});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int last = -1;
  for (size_t at = r.err.find('%'); at != std::string::npos; at = r.err.find('%', at + 1)) {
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
    std::lock_guard lock(board_->Bus().Mutex());
    ParameterSet set = sim::DefaultBoardParameters(1);
    set.SetText(TextRegister::kBarCode, "BC\x1b[2J\xB5\"1");
    sim::LoadBoardParameters(*board_->Bus().Board(0), set);
  }
  auto r = Run({"params", "read"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find("\"BC\\x1B[2J\\xB5\\\"1\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 2.5 mR\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 0.1 %\n"), std::string::npos) << r.out;
  r = Run({"params", "read", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_DOUBLE_EQ(j["SenseResistor"].get<double>(), 2.5);
  EXPECT_DOUBLE_EQ(j["DischargingRate"].get<double>(), 0.1);
}

}  // namespace
}  // namespace mt
