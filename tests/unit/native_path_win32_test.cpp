// Windows' edge: UTF-8 paths and texts made wide and back, files opened by
// names in Chinese, and command-line arguments quoted so that the started
// program gets each one whole (checked against the system's own splitter).
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/files/native_path.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// Each text goes UTF-8 to wide and back, and through NativePath and Utf8Path and back. The list
// covers the empty text, plain ASCII, a path with CJK characters, symbols outside Latin-1, and a
// four-byte UTF-8 sequence, which takes a surrogate pair in UTF-16.
TEST(NativePath, Utf8AndWideRoundTrip) {
  const std::string texts[] = {"", "COM5", "C:\\Users\\技术员\\AppData", "電池 €℃", "a\xF0\x9F\x98\x80z"};
  for (const std::string& text : texts) {
    EXPECT_EQ(Utf8FromWide(WideFromUtf8(text)), text) << text;
    EXPECT_EQ(Utf8Path(NativePath(text)), text) << text;
  }
  // This checks the exact UTF-16 code units, so a pair of conversions that are wrong in the same
  // way would still fail here.
  EXPECT_EQ(WideFromUtf8("电池"), L"\u7535\u6c60");
}

TEST(NativePath, FilesNamedInChineseOpenAndWrite) {
  test::TempDir dir;
  const std::string path = dir.Path() + "\\参数文件.fig";
  std::FILE* out = OpenFile(path, "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("DesignCapacity=100\r\n", out);
  std::fclose(out);
  // A file must exist under the wide form of the name, so OpenFile did not create it under some
  // other spelling.
  EXPECT_NE(::GetFileAttributesW(NativePath(path).c_str()), INVALID_FILE_ATTRIBUTES) << "the wide name on disk";
  std::FILE* in = OpenFile(path, "rb");
  ASSERT_NE(in, nullptr);
  char line[64] = {};
  EXPECT_NE(std::fgets(line, sizeof line, in), nullptr);
  std::fclose(in);
  EXPECT_STREQ(line, "DesignCapacity=100\r\n");
  EXPECT_TRUE(MayWrite(path));
  EXPECT_TRUE(MayWrite(dir.Path()));
  // A missing folder in the middle of the path makes OpenFile return null; the folder is not
  // created.
  EXPECT_EQ(OpenFile(dir.Path() + "\\无此文件夹\\x.fig", "rb"), nullptr);
}

TEST(QuotedArgument, TheProgramGetsEachArgumentWhole) {
  const std::wstring args[] = {L"status",       L"",          L"two words",      L"say \"hi\"",
                               L"C:\\dir\\",    L"C:\\my dir\\", L"a\\\\\"b",      L"tab\there",
                               L"电池 导出.xls", L"\\\\server\\share"};
  for (const std::wstring& arg : args) {
    // Each argument is quoted after a program name and split again by CommandLineToArgvW. The
    // cases cover an empty argument, spaces, embedded quotes, a trailing backslash (before the
    // closing quote), backslashes before a quote, a tab, non-ASCII text and a leading double
    // backslash.
    const std::wstring line = L"program.exe " + QuotedArgument(arg);
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(count, 2) << Utf8FromWide(arg);
    // The comparison runs only when the split gave two entries, so split[1] is never read past the
    // array's end.
    if (count == 2) EXPECT_EQ(std::wstring(split[1]), arg) << Utf8FromWide(arg);
    ::LocalFree(split);
  }
}

}  // namespace
}  // namespace mt
