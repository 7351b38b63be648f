// bmsctl status, monitor and ports end to end: the built program against
// the simulated board on a pty.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "core/text/gbk.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using test::RunBmsctl;

// Splits on '\n' with getline, so a trailing newline adds no empty last element: "a\nb\n" gives
// two lines and an empty text gives none. A '\r' before a newline would stay inside the line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each text is only searched for anywhere in stdout, so this checks that it is present, not where
// or in what order. The fixed values, such as the version and the date, are the ones the simulated
// board sends.
TEST(BmsctlStatus, ShowsThePackPage) {
  auto board = test::StartBoard();
  // The list below looks for a "Time  2024-01-01" line, so this run passes --rtc.
  const auto r = RunBmsctl({"--port", board->SlavePath(), "status", "--rtc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* text : {"Voltage:", "Current:", "Avg Cell:", "Max Cell:", "Min Cell:", "Diff Voltage:",
                           "CycleCount:", "FCC:", "RemainCap:", "Version:      27", "Date:         2022-03-15",
                           "HardwareInfo: MORVANE-BMS-16S100A-V2", "CHG_FET: ON", "DSG_FET: ON", "No.",
                           "Voltage (V)", "Balance", "Temp (\u00B0C)", "Other", "Air  ", "PCB  ",
                           "Time  2024-01-01", " V\n", " mV\n", " Ah\n"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
  // The numbers of the cell list right-aligned under their headings.
  EXPECT_NE(r.out.find("\n 16  "), std::string::npos) << "a row for cell 16";
}

TEST(BmsctlStatus, CaptionsInTheChosenLanguage) {
  auto board = test::StartBoard();
  // The number 0 picks the language whose captions are checked below, the same ones zh-CN gives,
  // and the read must still succeed.
  const auto r = RunBmsctl({"--port", board->SlavePath(), "--lang", "0", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("总电压:"), std::string::npos);
  EXPECT_NE(r.out.find("单体电压 (V)"), std::string::npos);
}

// With --json, stdout holds one object with readStatus, the raw record and the display texts. The
// record's clock is expected to be empty in this run, which has no --rtc.
TEST(BmsctlStatus, JsonHasRecordAndDisplay) {
  auto board = test::StartBoard();
  const auto r = RunBmsctl({"--port", board->SlavePath(), "--json", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["readStatus"], 40);
  const auto& record = j["record"];
  EXPECT_EQ(record["cellCount"], 16);
  EXPECT_EQ(record["cellVoltage"].size(), 16u);
  EXPECT_EQ(record["ntcTemperature"].size(), 4u);
  // The record keeps the production date as the raw packed number; its text form "2022-03-15" is
  // checked under display below.
  EXPECT_EQ(record["productionDate"], 0x2C6F);
  EXPECT_EQ(record["clock"].size(), 0u);
  for (const char* field : {"totalVoltage", "current", "remainingCapacity", "nominalCapacity", "rsoc", "cycleCount",
                            "softwareVersion", "protectionStatus", "alarmStatus", "ambientTemperature",
                            "pcbTemperature", "balanceStatus", "fetStatus", "hardwareVersion", "ntcCount"}) {
    EXPECT_TRUE(record.contains(field)) << field;
  }
  // The page's texts under fixed plain-English keys, in English whatever
  // the language of the messages.
  for (const char* lang : {"en", "zh-CN"}) {
    // Each language is a separate run against the same board, so equal display values across the
    // two runs show the keys and texts do not follow --lang.
    const auto jl = nlohmann::json::parse(RunBmsctl({"--port", board->SlavePath(), "--json", "--lang", lang, "status"}).out);
    const auto& display = jl["display"];
    EXPECT_EQ(display["productionDate"], "2022-03-15") << lang;
    EXPECT_EQ(display["softwareVersion"], "27") << lang;
    EXPECT_EQ(display["chargeFet"], "ON") << lang;
    EXPECT_EQ(display["cells"].size(), 16u) << lang;
    EXPECT_EQ(display["cells"][0]["number"], "1") << lang;
    // The other column: each name beside its value.
    EXPECT_EQ(display["cells"][0]["other"].get<std::string>().rfind("Air  ", 0), 0u) << lang;
    EXPECT_EQ(display["protection"].size(), 16u) << lang;
    EXPECT_TRUE(display["protection"].contains("dischargeUndertemperature")) << lang;
    EXPECT_EQ(display["alarm"].size(), 15u) << lang;
    EXPECT_TRUE(display["alarm"].contains("cellHighVoltage")) << lang;
  }
}

// With bus = 3 the board answers as three packs. Address 16 gives one text line per pack, the
// first starting "pack 1 ". Address 17 gives a parallel object with three packs, whose
// presenceMask 7 has bits 0 to 2 set.
TEST(BmsctlStatus, AllPacksRecords) {
  sim::SimOptions options;
  options.bus = 3;
  auto board = test::StartBoard(options);
  auto r = RunBmsctl({"--port", board->SlavePath(), "--address", "16", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out).size(), 3u) << r.out;
  EXPECT_EQ(r.out.rfind("pack 1 ", 0), 0u);
  r = RunBmsctl({"--port", board->SlavePath(), "--address", "17", "--json", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["readStatus"], 45);
  EXPECT_EQ(j["parallel"]["bank"]["presenceMask"], 7);
  EXPECT_EQ(j["parallel"]["packs"].size(), 3u);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // "PORT" stands for the board's port
  const char* message;
};

class BmsctlStatusFailures : public testing::TestWithParam<FailureCase> {};

// Every row shares a board built with corruptEveryN = 1, and the read rows expect the read-failure
// message from it. The missing-port rows fail before any read, because /dev/no-such-port cannot be
// opened. Only a non-zero exit is required, not a particular code.
TEST_P(BmsctlStatusFailures, ExitNonZeroWithTheMessage) {
  sim::SimOptions options;
  options.faults.corruptEveryN = 1;
  auto board = test::StartBoard(options);
  std::vector<std::string> args;
  // Only an argument exactly equal to "PORT" is replaced by the pty path, so the rows can be
  // written before the board exists.
  for (const auto& a : GetParam().args) args.push_back(a == "PORT" ? board->SlavePath() : a);
  const auto r = RunBmsctl(args);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BmsctlStatusFailures,
    testing::Values(FailureCase{"PortMissing", {"--port", "/dev/no-such-port", "status"}, "Cannot open the port"},
                    FailureCase{"PortMissingChinese", {"--port", "/dev/no-such-port", "--lang", "0", "status"},
                                "打开通讯口错误"},
                    FailureCase{"ReadFails", {"--port", "PORT", "status"}, "Reading the device failed: no answer or bad data."},
                    FailureCase{"ReadFailsChinese", {"--port", "PORT", "--lang", "0", "status"},
                                "读取设备失败,数据错误或者通讯未连接...."},
                    FailureCase{"MonitorReadFails", {"--port", "PORT", "monitor", "--count", "1"},
                                "Reading the device failed: no answer or bad data."}),
    [](const auto& row) { return std::string(row.param.name); });

// Without --verbose stderr must stay empty. With it, each cycle writes a pair of progress lines,
// so two cycles give exactly four lines in this order, while stdout still has one line per cycle.
TEST(BmsctlMonitor, OneLinePerCycleAndTheProgressTextsOnlyWhenVerbose) {
  auto board = test::StartBoard();
  const auto r = RunBmsctl({"--port", board->SlavePath(), "monitor", "--count", "2", "--interval-ms", "100"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_NE(lines[0].find(" SOC 75 % 16S "), std::string::npos) << lines[0];
  EXPECT_EQ(r.err, "");
  const auto verbose =
      RunBmsctl({"--port", board->SlavePath(), "monitor", "--count", "2", "--interval-ms", "100", "--verbose"});
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_EQ(SplitLines(verbose.out).size(), 2u);
  EXPECT_EQ(SplitLines(verbose.err), (std::vector<std::string>{"Reading device....", "Device read successfully....",
                                                               "Reading device....", "Device read successfully...."}));
}

TEST(BmsctlMonitor, JsonLinePerCycle) {
  sim::SimOptions options;
  options.bus = 2;
  auto board = test::StartBoard(options);
  // On a two-pack bus at address 16, each of the two cycles prints one JSON line whose legacy
  // array has one entry per pack.
  const auto r =
      RunBmsctl({"--port", board->SlavePath(), "--json", "--address", "16", "monitor", "--count", "2", "--interval-ms", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto j = nlohmann::json::parse(lines[i]);
    // Cycles count from 1, so line i holds cycle i + 1.
    EXPECT_EQ(j["cycle"], i + 1);
    EXPECT_EQ(j["readStatus"], 50);
    EXPECT_EQ(j["legacy"].size(), 2u);
  }
}

TEST(BmsctlMonitor, LogAppendsTheLiveLogFormat) {
  auto board = test::StartBoard();
  test::TempDir dir;
  const std::string file = dir.File("pack.xls");
  // The file is seeded with a line of its own, so the check below shows the tool appends to it
  // rather than truncating it.
  std::ofstream(file, std::ios::binary) << "kept\r\n";
  const auto r = RunBmsctl({"--port", board->SlavePath(), "monitor", "--count", "2", "--interval-ms", "0", "--log", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The bytes are read back raw and converted from GBK, because the header holds Chinese text.
  const std::string text = GbkToUtf8(bytes.str());
  EXPECT_EQ(text.rfind("kept\r\n日期(date)\t时间(time))\t总电压(voltage)\t", 0), 0u) << text;
  size_t lines = 0;
  // Each line the tool writes ends with a tab before CRLF, and "kept\r\n" has none. Counting
  // "\t\r\n" therefore counts only the tool's lines: one header plus one row per cycle. ++at moves
  // past each match so it is not counted twice.
  for (size_t at = 0; (at = text.find("\t\r\n", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 3u);  // header and two rows
}

TEST(BmsctlMonitor, LogFileThatCannotBeMadeStopsAtOnce) {
  auto board = test::StartBoard();
  // The log path is in a directory that does not exist; the run must fail with empty stdout, so no
  // cycle printed anything before the file was refused.
  const auto r = RunBmsctl({"--port", board->SlavePath(), "monitor", "--count", "1", "--log", "/no/such/dir/x.xls"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Cannot open the data log file"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

TEST(BmsctlDemo, StatusRunsOnTheBuiltInBoard) {
  // --demo runs without --port and without a simulated board process.
  const auto r = RunBmsctl({"--demo", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("HardwareInfo:"), std::string::npos);
}

TEST(BmsctlPorts, ListsOrSaysInvalidThenTheGroupOfThePorts) {
  // The port list depends on the machine, so only a non-empty output, the fixed last line and,
  // with --json, an array are checked.
  const auto r = RunBmsctl({"ports"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(r.out.empty());
  // The last line: the group serial ports belong to, and this user in it.
  const size_t last = r.out.rfind('\n', r.out.size() - 2);
  const std::string lastLine = r.out.substr(last == std::string::npos ? 0 : last + 1);
  EXPECT_EQ(lastLine.rfind("serial ports belong to group ", 0), 0u) << r.out;
  const auto j = RunBmsctl({"--json", "ports"});
  ASSERT_EQ(j.exitCode, 0);
  EXPECT_TRUE(nlohmann::json::parse(j.out).is_array());
}

}  // namespace
}  // namespace mt
