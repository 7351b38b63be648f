// Files the technician keeps survive a process killed while writing them: a
// parameter file, a history export and the settings file are the old file
// or the whole new one, never half of one; a live log keeps every complete
// row. The writer runs in a child process that is killed (SIGKILL) at
// staggered moments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/comm/ini_file.h"
#include "core/files/whole_file.h"
#include "core/maintenance/history_export.h"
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

// Two different whole contents a writer alternates between.
struct WholeFileWriter {
  const char* name;
  std::function<std::string(int variant)> content;               // what a reader must find
  std::function<void(const std::string& path, int variant)> write;
};

HistoryList ExportList(int rows, int variant) {
  HistoryList list;
  list.lang = 2;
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
