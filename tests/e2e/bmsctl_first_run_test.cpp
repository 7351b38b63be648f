// What a new user meets first, end to end against the simulated board: the
// global options wherever they stand, a mistyped command, an unsupported
// speed, a monitor that gives up when told, an output path checked before a
// long read, JSON in units, the one settings file, and a demo that is one
// consistent pack.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/sim_fixture.h"

namespace mt {
namespace {

using test::RunBmsctl;

// Counts non-overlapping occurrences: each search resumes just past the end of the previous match,
// so Count("aaaa", "aa") is 2, not 3.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Swaps every argument that is exactly "PORT" for the given port path and copies the rest in
// order, so one table row works with whichever pseudo-terminal the board gets.
std::vector<std::string> WithPort(const std::vector<std::string>& args, const std::string& port) {
  std::vector<std::string> out;
  for (const auto& a : args) out.push_back(a == "PORT" ? port : a);
  return out;
}

// ---- global options after the command ----

struct PlacementCase {
  const char* name;
  std::vector<std::string> args;  // "PORT" stands for the board's port
  bool json;                      // stdout is one JSON object
};

// Carries no state; each row is a PlacementCase run on its own fresh board.
class GlobalOptionsAfterTheCommand : public testing::TestWithParam<PlacementCase> {};

// Each row checks that a global option put after the command word is accepted just as it would be
// before it; a zero exit code is the main proof.
TEST_P(GlobalOptionsAfterTheCommand, AreTakenAsBeforeIt) {
  auto board = test::StartBoard();
  const auto r = RunBmsctl(WithPort(GetParam().args, board->SlavePath()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Rows marked not JSON get only the exit-code check, since their stdout is not parsed as one
  // object.
  if (GetParam().json) {
    EXPECT_EQ(nlohmann::json::parse(r.out)["readStatus"], 40) << r.out;
  }
}

// The name generator turns each row's name into the test name, so names must stay unique
// identifiers; DemoAfterStatus has no PORT and never uses its board.
INSTANTIATE_TEST_SUITE_P(
    Bmsctl, GlobalOptionsAfterTheCommand,
    testing::Values(PlacementCase{"JsonAfterStatus", {"--port", "PORT", "status", "--json"}, true},
                    PlacementCase{"PortAfterStatus", {"status", "--port", "PORT", "--json"}, true},
                    PlacementCase{"LangAddressBaudAfterStatus",
                                  {"--port", "PORT", "status", "--lang", "0", "--address", "0", "--baud", "9600"},
                                  false},
                    PlacementCase{"TraceAfterStatus", {"--port", "PORT", "status", "--trace"}, false},
                    PlacementCase{"DemoAfterStatus", {"status", "--demo", "--json"}, true},
                    PlacementCase{"AfterANestedCommand", {"params", "read", "--port", "PORT", "--json"}, false}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- a mistyped command ----

struct UnknownCommandCase {
  const char* name;
  std::vector<std::string> args;
  const char* told;  // in the message
  const char* suggested;  // "" when nothing is near
};

class MistypedCommand : public testing::TestWithParam<UnknownCommandCase> {};

// Each row needs a nonzero exit and the row's message in stderr, and must not fall back to the
// generic missing-subcommand text.
TEST_P(MistypedCommand, IsNamedWithTheNearestCommand) {
  const auto r = RunBmsctl(GetParam().args);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find(GetParam().told), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("A subcommand is required"), std::string::npos) << r.err;
  // An empty suggestion string has a zero first byte, which selects the branch that forbids any
  // English "Did you mean" hint.
  if (*GetParam().suggested) {
    EXPECT_NE(r.err.find(GetParam().suggested), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err.find("Did you mean"), std::string::npos) << r.err;
  }
}

// NestedCommand expects a pointer to "bmsctl params --help" rather than the quoted word; InChinese
// expects both the error and the suggestion in the --lang 0 wording.
INSTANTIATE_TEST_SUITE_P(
    Bmsctl, MistypedCommand,
    testing::Values(
        UnknownCommandCase{"Swapped", {"statsu"}, "unknown command \"statsu\"", "Did you mean \"status\"?"},
        UnknownCommandCase{"AfterGlobalOptions", {"--port", "/dev/null", "--lang", "2", "monitr"},
                           "unknown command \"monitr\"", "Did you mean \"monitor\"?"},
        UnknownCommandCase{"NestedCommand", {"params", "raed"}, "bmsctl params --help", "Did you mean \"read\"?"},
        UnknownCommandCase{"NothingNear", {"frobnicate"}, "unknown command \"frobnicate\"", ""},
        UnknownCommandCase{"InChinese", {"--lang", "0", "statsu"}, "未知命令“statsu”", "是否想输入“status”"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- the line speed ----

TEST(BmsctlBaud, AnUnsupportedSpeedIsNamedWithTheSupportedOnes) {
  auto board = test::StartBoard();
  // 12345 is outside the supported speeds, and the command is status against a live board.
  const auto r = RunBmsctl({"--port", board->SlavePath(), "--baud", "12345", "status"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("baud rate 12345 is not supported"), std::string::npos) << r.err;
  // The supported speeds must be listed, 9600 among them.
  EXPECT_NE(r.err.find("9600"), std::string::npos) << r.err;
  // No "cannot be opened" message and no register request on the bus show that the speed is
  // checked before the port is opened.
  EXPECT_EQ(r.err.find("cannot be opened"), std::string::npos) << r.err;
  EXPECT_EQ(board->Bus().RegisterRequests(), 0);
}

// Three demo runs, two of them failing on a bad speed or address; neither stdout nor stderr may
// reveal the /dev/pts path behind the demo.
TEST(BmsctlDemo, MessagesNeverShowThePseudoTerminal) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--demo", "--baud", "12345", "status"}, {"--demo", "status"}, {"--demo", "--address", "9", "status"}}) {
    const auto r = RunBmsctl(args);
    EXPECT_EQ(r.err.find("/dev/pts"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("/dev/pts"), std::string::npos) << r.out;
  }
}

// ---- monitor failures ----

TEST(BmsctlMonitorFailures, EachToldOnceAndMaxFailuresEndsTheRun) {
  // A port that does not exist makes every cycle fail at once, and an interval of 0 leaves no wait
  // between cycles.
  const auto r = RunBmsctl({"--port", "/dev/no-such-port", "monitor", "--interval-ms", "0", "--max-failures", "3"}, {},
                           60);
  // Exit code 1 with exactly three open errors and one summary: each failure is reported once, and
  // the third in a row ends the run.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(Count(r.err, "Cannot open the port"), 3u) << r.err;
  EXPECT_EQ(Count(r.err, "3 cycles in a row failed"), 1u) << r.err;
}

TEST(BmsctlMonitorFailures, AGoodCycleStartsTheCountAgain) {
  sim::SimOptions options;
  options.faults.dropEveryN = 4;  // every fourth request unanswered: some cycles fail, none twice in a row
  auto board = test::StartBoard(options);
  // Four cycles with a limit of 2: because no two consecutive cycles fail, each good cycle resets
  // the run of failures and the limit is never reached.
  const auto r = RunBmsctl(
      {"--port", board->SlavePath(), "monitor", "--count", "4", "--interval-ms", "0", "--max-failures", "2"});
  // Only the absence of the summary is checked, not the exit code.
  EXPECT_EQ(Count(r.err, "in a row failed"), 0u) << r.err;
}

// ---- output paths checked before a long read ----

struct OutputCase {
  const char* name;
  std::vector<std::string> args;  // "PORT" the board's port, "DIR" a writable folder
  const char* reason;
};

class UnwritableOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(UnwritableOutput, IsRefusedBeforeTheBoardIsRead) {
  sim::SimOptions options;
  // Five history records give history read something to fetch, so any early read would show up as
  // bus requests.
  options.maintenance.historyRecords = 5;
  auto board = test::StartBoard(options);
  test::TempDir dir;
  std::vector<std::string> args;
  // Expands both placeholders: PORT to the board's path and DIR to the temporary folder.
  for (const auto& a : GetParam().args) args.push_back(a == "PORT" ? board->SlavePath() : (a == "DIR" ? dir.Path() : a));
  const auto r = RunBmsctl(args);
  // Exit code 2 and "cannot write" plus the row's reason, with zero register requests proving the
  // path is refused before any read starts.
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
  EXPECT_EQ(board->Bus().RegisterRequests(), 0);
}

// Covers a missing parent folder and an existing folder given as the file, for params read and for
// history read.
INSTANTIATE_TEST_SUITE_P(
    Bmsctl, UnwritableOutput,
    testing::Values(OutputCase{"ParamsIntoAMissingFolder",
                               {"--port", "PORT", "params", "read", "-o", "/nonexistent/x.fig"},
                               "the folder does not exist"},
                    OutputCase{"ParamsOntoAFolder", {"--port", "PORT", "params", "read", "-o", "DIR"}, "it is a folder"},
                    OutputCase{"HistoryIntoAMissingFolder",
                               {"--port", "PORT", "history", "read", "-o", "/nonexistent/h.xls"},
                               "the folder does not exist"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- JSON ----

TEST(BmsctlJson, DisplayKeysInPlainEnglishAndValuesInUnits) {
  auto board = test::StartBoard();
  const auto r = RunBmsctl({"--port", board->SlavePath(), "status", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // Keys are identifiers: letters (an underscore before a unit), no
  // captions with colons, brackets or the page's slips.
  auto plain = [](const std::string& key) {
    // A key passes only if it is non-empty and every character is a letter, digit or underscore;
    // the cast to unsigned char keeps std::isalnum defined for bytes above 127.
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  };
  // Checks the top-level display keys and the nested protection and alarm objects, but only the
  // first cell entry.
  for (const auto& [key, value] : j["display"].items()) EXPECT_TRUE(plain(key)) << key;
  for (const auto& [key, value] : j["display"]["protection"].items()) EXPECT_TRUE(plain(key)) << key;
  for (const auto& [key, value] : j["display"]["alarm"].items()) EXPECT_TRUE(plain(key)) << key;
  for (const auto& [key, value] : j["display"]["cells"][0].items()) EXPECT_TRUE(plain(key)) << key;
  // The production date must come out as an ISO-style year-month-day string.
  EXPECT_EQ(j["display"]["productionDate"], "2022-03-15");
  const auto& raw = j["record"];
  const auto& units = j["units"];
  // Voltages and capacities are raw hundredths: a raw totalVoltage of 5230 must appear as 52.30 V.
  EXPECT_DOUBLE_EQ(units["totalVoltage_V"].get<double>(), raw["totalVoltage"].get<int>() / 100.0);
  // The raw current is reread as int16_t, so a raw 65436 becomes -100 and must appear as -1.00 A,
  // giving discharge a negative sign.
  EXPECT_DOUBLE_EQ(units["current_A"].get<double>(), static_cast<int16_t>(raw["current"].get<int>()) / 100.0);
  EXPECT_DOUBLE_EQ(units["remainingCapacity_Ah"].get<double>(), raw["remainingCapacity"].get<int>() / 100.0);
  EXPECT_DOUBLE_EQ(units["nominalCapacity_Ah"].get<double>(), raw["nominalCapacity"].get<int>() / 100.0);
  EXPECT_EQ(units["rsoc_percent"], raw["rsoc"]);
  // Both cell lists must be the same length; only the first cell's conversion is checked, raw
  // millivolts over 1000, so 3305 becomes 3.305 V.
  ASSERT_EQ(units["cellVoltage_V"].size(), raw["cellVoltage"].size());
  EXPECT_DOUBLE_EQ(units["cellVoltage_V"][0].get<double>(), raw["cellVoltage"][0].get<int>() / 1000.0);
  ASSERT_EQ(units["ntcTemperature_C"].size(), raw["ntcTemperature"].size());
  // Temperatures are raw tenths with 2731 subtracted: 2981 becomes 25.0 °C; EXPECT_NEAR allows for
  // the double arithmetic.
  EXPECT_NEAR(units["ntcTemperature_C"][0].get<double>(), (raw["ntcTemperature"][0].get<int>() - 2731) / 10.0, 1e-9);
  EXPECT_NEAR(units["ambientTemperature_C"].get<double>(), (raw["ambientTemperature"].get<int>() - 2731) / 10.0, 1e-9);
}

// ---- one settings file ----

TEST(BmsctlConfig, ThePortStoredInTheSharedFileIsUsedAndShown) {
  auto board = test::StartBoard();
  test::TempDir home;
  // The settings file lives under XDG_CONFIG_HOME in morvanetools/Comfig.ini, spelled as the
  // program expects.
  const std::filesystem::path file = std::filesystem::path(home.Path()) / "morvanetools" / "Comfig.ini";
  std::filesystem::create_directories(file.parent_path());
  // The temporary ofstream is flushed and closed at the end of this statement, so the file is
  // complete before bmsctl reads it.
  std::ofstream(file) << "[SerilSet]\nCommPortNum=0\nCommPortName=" << board->SlavePath() << "\nBaudRate=9600\n";
  // The same environment goes to every run below so all three see the one file.
  const test::Environment env = {{"XDG_CONFIG_HOME", home.Path()}};

  // No --port is given, so reaching the board proves the port came from CommPortName in the file.
  auto r = RunBmsctl({"status", "--json"}, {}, 120, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["readStatus"], 40);

  // Plain config output must name the file's full path and echo the stored port line; the --json
  // form repeats both as fields.
  r = RunBmsctl({"config"}, {}, 120, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("settings file: " + file.string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CommPortName=" + board->SlavePath()), std::string::npos) << r.out;

  r = RunBmsctl({"config", "--json"}, {}, 120, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["path"], file.string());
  EXPECT_EQ(j["port"], board->SlavePath());
}

// No file yet: where it will be, and the keys and values used until then.
TEST(BmsctlConfig, AMissingFileIsSaidSoWithTheSettingsUsedMeanwhile) {
  test::TempDir home;
  // An empty config home, so no Comfig.ini exists.
  const auto r = RunBmsctl({"config"}, {}, 120, {{"XDG_CONFIG_HOME", home.Path()}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(home.Path() + "/morvanetools/Comfig.ini"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("does not exist yet"), std::string::npos) << r.out;
  // The defaults shown must include CommPortNum=-1 and an empty CommPortName, each line with its
  // newline.
  for (const char* line : {"[SerilSet]\n", "CommPortNum=-1\n", "BaudRate=9600\n", "StopBit=0\n", "CommPortName=\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
}

// ---- nothing set up yet ----

TEST(BmsctlFirstRun, NoPortStoredNamesTheWaysOut) {
  // With no file and no --port, status must exit with 2, name all four ways forward on stderr, and
  // print nothing on stdout.
  test::TempDir home;  // no Comfig.ini
  const auto r = RunBmsctl({"status"}, {}, 120, {{"XDG_CONFIG_HOME", home.Path()}});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  for (const char* way : {"--port PATH", "--demo", "bmsctl ports", "bmsctl config"}) {
    EXPECT_NE(r.err.find(way), std::string::npos) << way << " not named in: " << r.err;
  }
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// A first run speaks the system locale's language; once a language is
// stored in Comfig.ini (the app stores it with the link settings), that one.
TEST(BmsctlFirstRun, LanguageFromTheLocaleUntilOneIsStored) {
  struct Case {
    const char* name;
    const char* stored;  // "" none
    test::Environment locale;
    const char* said;
  };
  // Taiwan and Hong Kong locales choose Traditional wording and Singapore Simplified; LC_MESSAGES
  // beats LANG, and a stored YuYuan value beats the locale.
  const Case cases[] = {
      {"Taiwan locale", "", {{"LANG", "zh_TW.UTF-8"}}, "沒有可用的串口"},
      {"Hong Kong through LC_MESSAGES", "", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_HK.UTF-8"}}, "沒有可用的串口"},
      {"Singapore", "", {{"LC_ALL", "zh_SG.UTF-8"}}, "没有可用的串口"},
      {"German locale", "", {{"LANG", "de_DE.UTF-8"}}, "no serial port to use"},
      {"no locale at all", "", {}, "no serial port to use"},
      {"English stored wins over the locale", "2", {{"LANG", "zh_CN.UTF-8"}}, "no serial port to use"},
      {"Traditional stored", "1", {}, "沒有可用的串口"},
  };
  for (const Case& c : cases) {
    test::TempDir home;
    if (*c.stored) {
      const std::filesystem::path file = std::filesystem::path(home.Path()) / "morvanetools" / "Comfig.ini";
      std::filesystem::create_directories(file.parent_path());
      // Only the YuYuan key is written, so there is still no port and status fails in the chosen
      // language.
      std::ofstream(file) << "[SerilSet]\nYuYuan=" << c.stored << "\n";
    }
    test::Environment env = c.locale;
    // The locale variables are kept and the temporary config home is added to them.
    env.emplace_back("XDG_CONFIG_HOME", home.Path());
    const auto r = RunBmsctl({"status"}, {}, 120, env);
    EXPECT_EQ(r.exitCode, 2) << c.name;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
    // --lang still overrides.
    const auto en = RunBmsctl({"--lang", "en", "status"}, {}, 120, env);
    EXPECT_NE(en.err.find("no serial port to use"), std::string::npos) << c.name << ": " << en.err;
  }
}

// ---- the demo is one pack ----

TEST(BmsctlDemo, ParameterSetAgreesWithTheLiveData) {
  // The cell count from the demo's live record is the reference the parameter set must match.
  auto r = RunBmsctl({"--demo", "status", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int cells = nlohmann::json::parse(r.out)["record"]["cellCount"];
  r = RunBmsctl({"--demo", "params", "read"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Searching for a preceding newline anchors the match to the start of a line, so a later mention
  // of PackNum mid-line is not taken.
  const size_t at = r.out.find("\nPackNum ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // Cuts out that one line, from just after the newline up to the next newline.
  const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
  // Takes the two characters ending at the last non-space, so "PackNum   16  " gives "16"; the
  // comparison can only match when the cell count has two digits.
  EXPECT_EQ(line.substr(line.find_last_not_of(' ') - 1, 2), std::to_string(cells)) << line;
}

TEST(BmsctlDemo, HourCountReadsWithItsUnit) {
  // Output must begin with the caption (rfind at 0 tests a prefix) and state the value in hours.
  const auto r = RunBmsctl({"--demo", "settings", "hours"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("The board's hour count: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" hours\n"), std::string::npos) << r.out;
  // Help must show the HOURS placeholder, not a bare UINT, and top-level help must not show
  // "--baud UINT=0".
  const auto help = RunBmsctl({"settings", "hours", "--help"});
  EXPECT_NE(help.out.find("--set HOURS"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("UINT"), std::string::npos) << help.out;
  const auto top = RunBmsctl({"--help"});
  EXPECT_EQ(top.out.find("--baud UINT=0"), std::string::npos) << top.out;
}

TEST(BmsctlDemo, ParallelBankIsTheSumOfItsPacks) {
  // DemoOptions gives the board the same parallel bank the demo shows.
  sim::SimOptions options = sim::DemoOptions();
  auto board = test::StartBoard(options);
  {
    // The bus mutex is held while every board's pack is frozen, so the change is not made while
    // the simulator is using the boards.
    std::lock_guard lock(board->Bus().Mutex());
    for (auto& b : board->Bus().Boards()) b.pack.frozen = true;
  }
  // The JSON must carry a parallel section with a bank summary and four packs.
  const auto r = RunBmsctl({"--port", board->SlavePath(), "--address", "17", "status", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out)["parallel"];
  const auto& bank = j["bank"];
  ASSERT_EQ(j["packs"].size(), 4u);
  // The minimum trackers start at 1 << 30, above any reading, so the first pack's value always
  // replaces them.
  int current = 0, highest = 0, lowest = 1 << 30, hot = 0, cold = 1 << 30;
  for (const auto& p : j["packs"]) {
    // The bank current must equal the sum of the pack currents, e.g. 120 + 118 + 121 + 119 = 478,
    // while cell and temperature extremes are the max and min across the packs.
    current += p["current"].get<int>();
    highest = std::max(highest, p["highestCell"].get<int>());
    lowest = std::min(lowest, p["lowestCell"].get<int>());
    hot = std::max(hot, p["highestTemperature"].get<int>());
    cold = std::min(cold, p["lowestTemperature"].get<int>());
  }
  EXPECT_EQ(bank["packCount"], 4);
  EXPECT_EQ(bank["current"], current);
  EXPECT_EQ(bank["highestCell"], highest);
  EXPECT_EQ(bank["lowestCell"], lowest);
  EXPECT_EQ(bank["highestTemperature"], hot);
  EXPECT_EQ(bank["lowestTemperature"], cold);
}

}  // namespace
}  // namespace mt
