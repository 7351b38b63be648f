// Files the technician keeps survive a process ended while writing them, on
// Windows: the file is the old one or the whole new one, never half of one.
// The writer is this test program started again (CreateProcessW) to write
// for ever, and ended with TerminateProcess at staggered moments.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/comm/ini_file.h"
#include "core/files/native_path.h"
#include "core/files/whole_file.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

constexpr const char* kWriterVariable = "MT_TEST_WRITE_FOREVER";

std::string Content(int variant) { return std::string(8 << 20, static_cast<char>('a' + variant)); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The writer's side: runs only in the program started by the test below.
TEST(FilesSurviveAnEndWriter, WritesForever) {
  // Read wide: the path holds Chinese, which the ANSI environment loses.
  const wchar_t* path = ::_wgetenv(WideFromUtf8(kWriterVariable).c_str());
  if (!path) GTEST_SKIP() << "the writer runs only when a test starts it";
  const std::string target = Utf8FromWide(path);
  for (int i = 1;; ++i) (void)WriteWholeFile(target, Content(i % 2));
}

// Whether a writer has begun a write in `folder`: its part file is there.
bool PartFileIn(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(NativePath(folder), ec))
    if (Utf8Path(e.path().filename()).rfind(".kept.fig.part-", 0) == 0) return true;
  return false;
}

// Starts this program as the writer of `path`, waits until it writes (a
// program starts slowly on a busy machine), lets it go on for `delayMs` and
// ends it.
void EndMidWrite(const std::string& folder, const std::string& path, DWORD delayMs) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=FilesSurviveAnEndWriter.WritesForever";
  ASSERT_TRUE(::SetEnvironmentVariableW(WideFromUtf8(kWriterVariable).c_str(), WideFromUtf8(path).c_str()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const bool started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                        nullptr, &startup, &child);
  ::SetEnvironmentVariableW(WideFromUtf8(kWriterVariable).c_str(), nullptr);
  ASSERT_TRUE(started);
  for (int i = 0; i < 3000 && !PartFileIn(folder); ++i) ::Sleep(5);
  ::Sleep(delayMs);
  ::TerminateProcess(child.hProcess, 9);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
}

TEST(FilesSurviveAnEnd, WholeFilesAreTheOldOrTheNewNeverHalf) {
  test::TempDir dir;
  // A folder named in Chinese: the part file and the replacement go
  // through the wide calls too.
  const std::string folder = dir.Path() + "\\参数";
  ASSERT_TRUE(std::filesystem::create_directory(NativePath(folder)));
  const std::string path = folder + "\\kept.fig";
  ASSERT_EQ(WriteWholeFile(path, Content(0)), WholeFileResult::kWritten);
  for (DWORD delay : {0u, 15u, 60u, 200u}) {
    EndMidWrite(folder, path, delay);
    const std::string found = ReadAll(path);
    EXPECT_TRUE(found == Content(0) || found == Content(1))
        << "a half file of " << found.size() << " bytes after " << delay << " ms";
  }
  // The writers were ended in the middle of writing: their part files stayed.
  EXPECT_TRUE(PartFileIn(folder)) << "no writer was ended while it wrote";
}

TEST(FilesSurviveAnEnd, FailuresAreReportedAndLeaveNothingBehind) {
  test::TempDir dir;
  EXPECT_EQ(WriteWholeFile(dir.Path() + "\\no\\such\\folder\\x.fig", "x"), WholeFileResult::kCannotCreate);
  ASSERT_TRUE(std::filesystem::create_directory(NativePath(dir.Path() + "\\a-folder")));
  EXPECT_EQ(WriteWholeFile(dir.Path() + "\\a-folder", "x"), WholeFileResult::kWriteFailed)
      << "a folder is not replaced";
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(NativePath(dir.Path()))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no part file is left behind";
}

TEST(FilesSurviveAnEnd, AnExistingFileIsReplacedWhole) {
  test::TempDir dir;
  const std::string path = dir.Path() + "\\Comfig.ini";
  ASSERT_EQ(WriteWholeFile(path, std::string(1000, 'x')), WholeFileResult::kWritten);
  IniFile ini;
  ini.Set("SerilSet", "CommPortName", "COM5");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(ReadAll(path), "[SerilSet]\r\nCommPortName=COM5\r\n");
}

}  // namespace
}  // namespace mt
