// bmsctl plot: a live-data log drawn into a PNG of the asked size without a
// display, for every series; broken rows told; what cannot be drawn refused
// with its reason and nothing written. The drawing is the desktop app's chart
// program's: a bmsctl without it, or with one that fails, says so in one line
// and writes nothing, and the program gets the paths as they are (no shell).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/monitoring/live_log.h"
#include "core/text/gbk.h"
#include "sim/demo_history.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

namespace fs = std::filesystem;

// No display of any kind: plotting must not need one.
const test::Environment kNoDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PngSize {
  uint32_t width = 0, height = 0;
};

// Width and height from a PNG's header chunk; zero when it is no PNG.
PngSize SizeOfPng(const std::string& path) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {};
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

class BmsctlPlot : public testing::Test {
 protected:
  void SetUp() override {
#ifndef MT_CHART_PROGRAM_BUILT
    GTEST_SKIP() << "built without the desktop app: no chart program to draw with";
#endif
    ASSERT_TRUE(sim::WriteDemoLog(dir_.Path(), "log.xls", 600, std::time(nullptr) - 600));
  }
  std::string Log() const { return dir_.File("log.xls"); }
  std::string Out(const std::string& name) const { return dir_.File(name); }
  test::TempDir dir_;
};

TEST_F(BmsctlPlot, WritesAPngOfTheAskedSizeForEverySeries) {
  for (const char* series : {"cells", "current", "temps", "soc"}) {
    const std::string out = Out(std::string(series) + ".png");
    const auto run = test::RunBmsctl({"plot", Log(), "-o", out, "--series", series, "--width", "900", "--height",
                                      "480", "--lang", "2"},
                                     {}, 120, kNoDisplay);
    ASSERT_EQ(run.exitCode, 0) << series << ": " << run.err;
    EXPECT_EQ(run.out, "Wrote " + out + " (900x480)\n") << series;
    EXPECT_EQ(run.err, "Log log.xls: 600 rows from 1 files\n") << series;
    const PngSize size = SizeOfPng(out);
    EXPECT_EQ(size.width, 900u) << series;
    EXPECT_EQ(size.height, 480u) << series;
  }
  // Without --series and a size: the cells, 1280x720.
  const auto run = test::RunBmsctl({"plot", Log(), "-o", Out("default.png")}, {}, 120, kNoDisplay);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(SizeOfPng(Out("default.png")).width, 1280u);
  EXPECT_EQ(SizeOfPng(Out("default.png")).height, 720u);
}

TEST_F(BmsctlPlot, JsonTellsWhatWasRead) {
  const auto run = test::RunBmsctl({"plot", Log(), "-o", Out("a.png"), "--json"}, {}, 120, kNoDisplay);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\"rows\": 600"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"brokenRows\": 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"series\": \"cells\""), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(BmsctlPlot, BrokenRowsAreToldAndTheRestDrawn) {
  {
    std::ofstream log(Log(), std::ios::binary | std::ios::app);
    log << "2023-03-06\t10:00:00\tgarbage\t\r\n";
  }
  const auto run = test::RunBmsctl({"plot", Log(), "-o", Out("a.png"), "--lang", "2"}, {}, 120, kNoDisplay);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "Log log.xls: 600 rows from 1 files\n1 rows could not be read (first: log.xls line 602)\n");
  EXPECT_EQ(SizeOfPng(Out("a.png")).width, 1280u);
}

struct RefusalCase {
  const char* name;
  std::string log;  // file contents written to the log (GBK); "-" for no file at all
  const char* output;
  const char* message;  // a piece of stderr
  int exitCode;
};

TEST_F(BmsctlPlot, RefusesWhatCannotBeDrawnAndWritesNothing) {
  const RefusalCase cases[] = {
      {"no such log", "-", "out.png", "Cannot open", 2},
      {"not a live-data log", Utf8ToGbk("序号\t内容\t\r\n1\t2\t\r\n"), "out.png", "is not a live data log saved by this tool", 2},
      {"a header and no rows", Utf8ToGbk(LogHeaderLine(PackStatus{})) + "\r\n", "out.png", "has no rows to draw", 2},
      {"an output folder that does not exist", "", "missing/out.png", "missing/out.png", 2},
  };
  for (const RefusalCase& c : cases) {
    test::TempDir dir;
    const std::string log = dir.File("case.xls");
    if (c.log != "-") std::ofstream(log, std::ios::binary) << (c.log.empty() ? ReadAll(Log()) : c.log);
    const auto run =
        test::RunBmsctl({"plot", log, "-o", dir.File(c.output), "--lang", "2"}, {}, 120, kNoDisplay);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir.File(c.output))) << c.name;
  }
  const auto badSeries = test::RunBmsctl({"plot", Log(), "-o", Out("x.png"), "--series", "volts"}, {}, 120, kNoDisplay);
  EXPECT_NE(badSeries.exitCode, 0);
  EXPECT_FALSE(fs::exists(Out("x.png")));
}

// bmsctl copied alone into a folder of its own, where it finds no chart
// program unless the test puts one beside it.
class BmsctlPlotProgram : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim::WriteDemoLog(dir_.Path(), "log.xls", 20, std::time(nullptr) - 20));
    fs::copy_file(MT_BMSCTL_PATH, Bmsctl());
  }
  std::string Bmsctl() const { return dir_.File("bmsctl"); }
  std::string Log() const { return dir_.File("log.xls"); }
  // A chart program beside bmsctl: a shell script with this body.
  void PutProgram(const std::string& body) const {
    const std::string path = dir_.File("morvanetools-plot");
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  test::TempDir dir_;
};

TEST_F(BmsctlPlotProgram, WithoutTheChartProgramNamesThePackageInOneLine) {
  const struct {
    const char* lang;
    const char* says;
  } cases[] = {
      {"0", "图表由桌面程序的软件包 morvanetools 绘制"},
      {"1", "圖表由桌面程式的套件 morvanetools 繪製"},
      {"2", "charts are drawn by the desktop app's package, morvanetools, which is not installed here"},
  };
  for (const auto& c : cases) {
    const std::string out = dir_.File("out.png");
    const auto run = test::RunProcess({Bmsctl(), "plot", Log(), "-o", out, "--lang", c.lang}, {}, 60, kNoDisplay);
    EXPECT_EQ(run.exitCode, 2) << c.lang << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.lang;
    EXPECT_EQ(run.err.rfind("bmsctl: ", 0), 0u) << c.lang << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.lang << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.lang << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.lang;
  }
}

TEST_F(BmsctlPlotProgram, PathsReachTheChartProgramAsTheyAreWithoutAShell) {
  // Names a shell would split, expand or run.
  const std::string folder = dir_.File("a folder; $(touch injected) `touch injected2` *");
  fs::create_directory(folder);
  const std::string log = folder + "/pack log.xls";
  fs::copy_file(Log(), log);
  const std::string out = folder + "/-o chart.png";
  PutProgram("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.txt\"");
  const auto run = test::RunProcess(
      {Bmsctl(), "plot", log, "-o", out, "--series", "temps", "--width", "640", "--height", "400", "--lang", "1"}, {},
      60, kNoDisplay);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadAll(dir_.File("argv.txt")),
            "--lang\nzh-TW\n--series\ntemps\n--width\n640\n--height\n400\n--\n" + log + "\n" + out + "\n");
}

TEST_F(BmsctlPlotProgram, AChartProgramThatFailsIsToldAndNothingIsWritten) {
  const struct {
    const char* name;
    const char* body;
    int exitCode;
    const char* says;  // on stderr
  } cases[] = {
      {"it crashes", "kill -SEGV $$", 1, "stopped without drawing the chart; nothing was written"},
      {"it cannot write the picture", "echo 'morvanetools-plot: Cannot write x' >&2; exit 1", 1, "Cannot write x"},
      {"it refuses the log", "echo 'morvanetools-plot: not a log' >&2; exit 2", 2, "not a log"},
      {"it ends with an exit code of its own", "exit 127", 1, "stopped without drawing the chart; nothing was written"},
  };
  for (const auto& c : cases) {
    PutProgram(c.body);
    const std::string out = dir_.File("out.png");
    const auto run = test::RunProcess({Bmsctl(), "plot", Log(), "-o", out, "--lang", "2"}, {}, 60, kNoDisplay);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

}  // namespace
}  // namespace mt
