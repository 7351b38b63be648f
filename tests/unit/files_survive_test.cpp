// Files the technician keeps survive a process killed while writing them: a
// parameter file, a history export and the settings file are the old file
// or the whole new one, never half of one; a live log keeps every complete
// row. The writer runs in a child process that is killed (SIGKILL) at
// staggered moments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/comm/ini_file.h"
#include "core/files/whole_file.h"
#include "core/maintenance/history_export.h"
#include "core/monitoring/live_log.h"
#include "core/monitoring/live_log_reader.h"
#include "core/parameters/parameter_file.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `writeForever` in a child, kills it after `delayUs`, and reaps it.
void KillMidWrite(const std::function<void()>& writeForever, useconds_t delayUs) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    writeForever();
    ::_exit(0);
  }
  ::usleep(delayUs);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// The same, with the kill timed from the moment the child says it has
// started writing (through a pipe), not from the fork: on a loaded machine
// a child may not even have created its file a few milliseconds in.
void KillMidWriteAfterStart(const std::function<void(const std::function<void()>& started)>& writeForever,
                            useconds_t delayUs) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    bool told = false;
    writeForever([&] {
      if (told) return;
      told = true;
      (void)!::write(ready[1], "r", 1);
      ::close(ready[1]);
    });
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const ssize_t got = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  if (got == 1) ::usleep(delayUs);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Two different whole contents a writer alternates between.
struct WholeFileWriter {
  const char* name;
  std::function<std::string(int variant)> content;               // what a reader must find
  std::function<void(const std::string& path, int variant)> write;
};

HistoryList ExportList(int rows, int variant) {
  HistoryList list;
  list.lang = kLangEnglish;
  for (int i = 0; i < rows; ++i) {
    HistoryRow row;
    for (size_t c = 0; c < row.size(); ++c) row[c] = std::to_string(i * 100 + static_cast<int>(c) + variant);
    list.rows.push_back(row);
  }
  list.recordCount = static_cast<uint16_t>(rows);
  return list;
}

std::vector<WholeFileWriter> Writers() {
  return {
      {"LargeWholeFile", [](int v) { return std::string(8 << 20, static_cast<char>('a' + v)); },
       [](const std::string& path, int v) { (void)WriteWholeFile(path, std::string(8 << 20, static_cast<char>('a' + v))); }},
      {"HistoryExport", [](int v) { return BuildHistoryExport(ExportList(3000, v)); },
       [](const std::string& path, int v) { (void)WriteHistoryExport(path, ExportList(3000, v)); }},
      {"ParameterFile",
       [](int v) {
         ParameterSet set;
         set.StoreWireValue(0x10, static_cast<uint16_t>(3600 + v));
         return FormatParameterFile(set);
       },
       [](const std::string& path, int v) {
         ParameterSet set;
         set.StoreWireValue(0x10, static_cast<uint16_t>(3600 + v));
         (void)WriteParameterFile(path, set);
       }},
  };
}

TEST(FilesSurviveAKill, WholeFilesAreTheOldOrTheNewNeverHalf) {
  for (const WholeFileWriter& w : Writers()) {
    SCOPED_TRACE(w.name);
    test::TempDir dir;
    const std::string path = dir.File("kept.file");
    w.write(path, 0);
    const std::string first = w.content(0);
    const std::string second = w.content(1);
    ASSERT_EQ(ReadAll(path), first);
    for (useconds_t delay : {2000u, 7000u, 15000u, 40000u}) {
      KillMidWrite(
          [&] {
            for (int i = 1;; ++i) w.write(path, i % 2);
          },
          delay);
      const std::string found = ReadAll(path);
      EXPECT_TRUE(found == first || found == second) << "a half file of " << found.size() << " bytes after " << delay
                                                     << " us";
    }
  }
}

// A live log is appended row by row; a writer killed mid-row leaves at most
// its last row cut. Every row before it reads back whole and in order (the
// state of charge counts 0..99 row after row), and the reader counts the cut
// row instead of stopping.
TEST(FilesSurviveAKill, LiveLogKeepsEveryCompleteRow) {
  for (useconds_t delay : {3000u, 11000u, 25000u}) {
    SCOPED_TRACE(delay);
    test::TempDir dir;
    KillMidWriteAfterStart(
        [&](const std::function<void()>& started) {
          LiveLog log;
          if (!log.Start(dir.Path(), "kill.xls")) ::_exit(1);
          PackStatus s;
          s.cellCount = 32;
          for (size_t c = 0; c < 32; ++c) s.cellVoltage[c] = static_cast<uint16_t>(3300 + c);
          s.ntcCount = 8;
          for (size_t p = 0; p < 8; ++p) s.ntcTemperature[p] = static_cast<uint16_t>(2981 + p);
          s.nominalCapacity = 10000;
          const std::tm now{0, 0, 12, 1, 0, 126, 0, 0, 0, 0, nullptr};
          for (int i = 0;; ++i) {
            s.rsoc = static_cast<uint8_t>(i % 100);
            (void)log.AppendLogRow(s, now);
            started();
          }
        },
        delay);
    TrendModel model;
    LogReadReport report;
    ASSERT_EQ(ReadLiveLog(dir.File("kill.xls"), model, report), LogReadOutcome::kRead);
    ASSERT_GT(report.rows, 0u) << "the writer wrote nothing before it was killed";
    EXPECT_LE(report.brokenRows, 1u) << "only the row being written when the kill came may be cut";
    const std::string content = ReadAll(dir.File("kill.xls"));
    const size_t lines = static_cast<size_t>(std::count(content.begin(), content.end(), '\n'));
    EXPECT_EQ(report.rows, lines - 1) << "every line ended by the writer (less the header) is a whole row";
    for (size_t i = 0; i < model.Size(); ++i) {
      ASSERT_EQ(model.At(i).soc, i % 100) << "row " << i + 1 << " out of order or damaged";
      ASSERT_EQ(model.At(i).cellCount, 32);
    }
  }
}

TEST(FilesSurviveAKill, ExistingFileKeepsItsPermissionsAndLinksAreFollowed) {
  test::TempDir dir;
  const std::string target = dir.File("target.fig");
  const std::string link = dir.File("link.fig");
  ASSERT_EQ(WriteWholeFile(target, "old"), WholeFileResult::kWritten);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(WriteWholeFile(link, "new"), WholeFileResult::kWritten);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(ReadAll(target), "new");
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FilesSurviveAKill, FailuresAreReportedAndLeaveNothingBehind) {
  test::TempDir dir;
  EXPECT_EQ(WriteWholeFile(dir.File("no/such/folder/x.fig"), "x"), WholeFileResult::kCannotCreate);
  ::mkdir(dir.File("a-folder").c_str(), 0755);
  EXPECT_EQ(WriteWholeFile(dir.File("a-folder"), "x"), WholeFileResult::kWriteFailed) << "a folder is not replaced";
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no hidden part file is left behind";
}

TEST(FilesSurviveAKill, SettingsFileIsWrittenWhole) {
  test::TempDir dir;
  const std::string path = dir.File("Comfig.ini");
  IniFile ini;
  ini.Set("SerilSet", "CommPortName", "/dev/ttyUSB0");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(ReadAll(path), "[SerilSet]\r\nCommPortName=/dev/ttyUSB0\r\n");
}

}  // namespace
}  // namespace mt
