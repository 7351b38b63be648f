// "Comfig.ini": the keys of section "SerilSet", their defaults, and a round
// trip that keeps the rest of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/comm/link_settings.h"
#include "core/files/native_path.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// Reading in binary keeps the CRLF line ends, which the line checks in the round-trip test search
// for.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteAll(const std::string& path, const std::string& text) {
  // The path is passed through NativePath before opening, so this also works in the Windows cases
  // whose folder names contain Chinese.
  std::ofstream(NativePath(path), std::ios::binary) << text;
}

// A portIndex of -1 means there is no port, so HasPort is false. Because no language is stored,
// the language falls back to SystemLanguage.
TEST(LinkSettingsFile, MissingFileGivesTheDefaults) {
  test::TempDir dir;
  const LinkSettings s = LoadLinkSettings(dir.File("Comfig.ini"));
  EXPECT_EQ(s.portIndex, -1);
  EXPECT_EQ(s.portName, "");
  EXPECT_FALSE(s.HasPort());
  EXPECT_EQ(s.baudRate, 9600u);
  EXPECT_EQ(s.parityIndex, 0);
  EXPECT_EQ(s.dataBits, 8u);
  EXPECT_EQ(s.stopBitIndex, 0);
  // No language stored yet: a first run speaks the system's.
  EXPECT_FALSE(s.languageStored);
  EXPECT_EQ(s.language, SystemLanguage());
  EXPECT_FALSE(s.readRtc);
}

TEST(LinkSettingsFile, RoundTripWritesTheBoardToolKeys) {
  test::TempDir dir;
  const std::string path = dir.File("Comfig.ini");
  // Saving must keep this other section and its CRLF line ends unchanged.
  WriteAll(path, "[Other]\r\nKeep=1\r\n");
  LinkSettings s;
  s.portIndex = 2;
  s.portName = "/dev/ttyUSB2";
  s.baudRate = 19200;
  s.parityIndex = 2;
  s.dataBits = 7;
  s.stopBitIndex = 1;
  s.language = kLangEnglish;
  // readRtc is not written to the file, so it reads back as false.
  s.readRtc = true;  // not stored
  ASSERT_TRUE(SaveLinkSettings(path, s));
  const std::string text = ReadAll(path);
  // Each key line is searched for separately, so the test does not fix the order of the keys.
  // YuYuan holds the language index, and English is written as 2.
  for (const char* line : {"[SerilSet]\r\n", "CommPortNum=2\r\n", "BaudRate=19200\r\n", "ParityBit=2\r\n",
                           "DataBit=7\r\n", "StopBit=1\r\n", "YuYuan=2\r\n", "CommPortName=/dev/ttyUSB2\r\n",
                           "[Other]\r\nKeep=1\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  const LinkSettings back = LoadLinkSettings(path);
  EXPECT_EQ(back.portIndex, 2);
  EXPECT_EQ(back.portName, "/dev/ttyUSB2");
  EXPECT_EQ(back.baudRate, 19200u);
  EXPECT_EQ(back.parityIndex, 2);
  EXPECT_EQ(back.dataBits, 7u);
  EXPECT_EQ(back.stopBitIndex, 1);
  // Stop bit index 1 corresponds to code 2.
  EXPECT_EQ(back.StopBitsCode(), 2);
  EXPECT_EQ(back.language, kLangEnglish);
  EXPECT_FALSE(back.readRtc);
}

struct LoadCase {
  const char* name;
  const char* file;
  int portIndex;
  uint32_t baud;
  // When a language is stored, the expected value is LanguageFromIndex of that index; otherwise it
  // is SystemLanguage.
  int language;  // -1: none stored, the system's
};

class LinkSettingsLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(LinkSettingsLoad, ReadsIntegersWithDefaults) {
  test::TempDir dir;
  WriteAll(dir.File("Comfig.ini"), GetParam().file);
  const LinkSettings s = LoadLinkSettings(dir.File("Comfig.ini"));
  EXPECT_EQ(s.portIndex, GetParam().portIndex);
  EXPECT_EQ(s.baudRate, GetParam().baud);
  EXPECT_EQ(s.languageStored, GetParam().language >= 0);
  EXPECT_EQ(s.language, GetParam().language >= 0 ? LanguageFromIndex(GetParam().language) : SystemLanguage());
}

// Rules covered by these cases: a baud rate not in the list is kept as written. CommPortNum
// without a CommPortName gives no port. A baud rate that is not a number falls back to 9600. A
// YuYuan that is not a number or is out of range still counts as stored and gives index 0. Keys
// outside SerilSet are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSettingsLoad,
    testing::Values(
        LoadCase{"RateOutsideTheListKept", "[SerilSet]\nCommPortName=/dev/ttyS0\nCommPortNum=0\nBaudRate=57600\n", 0,
                 57600, -1},
        LoadCase{"WindowsPortNumberWithoutADevicePathIsNoPort", "[SerilSet]\r\nCommPortNum=3\r\n", -1, 9600, -1},
        LoadCase{"NotANumberGivesTheDefault", "[SerilSet]\nBaudRate=fast\nYuYuan=x\n", -1, 9600, 0},
        LoadCase{"LanguageOutOfRangeIsSimplifiedChinese", "[SerilSet]\nYuYuan=7\n", -1, 9600, 0},
        LoadCase{"KeysOfAnotherSectionIgnored", "[Other]\nBaudRate=1200\nYuYuan=2\n", -1, 9600, -1},
        LoadCase{"EnglishInterface", "[SerilSet]\nYuYuan=2\n", -1, 9600, 2}),
    [](const auto& row) { return std::string(row.param.name); });

// With no port, the summary is a fixed message. With a port, it lists the port name, baud rate,
// data bits and parity index, and the parity label ends in a full-width colon that must match
// exactly.
TEST(LinkSettingsFile, SummaryNamesThePortOrSaysThereIsNone) {
  LinkSettings s;
  EXPECT_EQ(LinkSummary(s), "无有效串口!");
  s.portIndex = 0;
  s.portName = "/dev/ttyUSB0";
  EXPECT_EQ(LinkSummary(s), "串口号:/dev/ttyUSB0,波特率:9600,数据位:8,校验位：0");
}


#ifndef _WIN32
// One settings file for the app and bmsctl: the per-user file, unless the
// executable's folder already holds one (a portable install). A writable
// build folder without a file must not split the settings in two.
struct PathCase {
  const char* name;
  bool fileBesideExe;
  // "" stands for an unset XDG_CONFIG_HOME.
  const char* xdg;   // "" unset
  const char* home;
  const char* expected;  // "@exe" for the file beside the executable
};

class SettingsPathChoice : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsPathChoice, PicksTheOneSharedFile) {
  test::TempDir exeDir;
  // The file beside the executable is written only in the portable case; in all other cases the
  // executable's folder has no settings file.
  if (GetParam().fileBesideExe) WriteAll(exeDir.File("Comfig.ini"), "[SerilSet]\n");
  const std::string chosen = ChooseSettingsFilePath(exeDir.Path(), GetParam().xdg, GetParam().home);
  const std::string expected =
      std::string(GetParam().expected) == "@exe" ? exeDir.File("Comfig.ini") : GetParam().expected;
  EXPECT_EQ(chosen, expected);
}

// An absolute XDG path gives xdg/morvanetools/Comfig.ini. An unset or relative XDG path falls back
// to home/.config/morvanetools. A file beside the executable wins over both.
INSTANTIATE_TEST_SUITE_P(
    LinkSettingsFile, SettingsPathChoice,
    testing::Values(
        PathCase{"XdgConfigHomeWhenNoFileBesideTheProgram", false, "/cfg", "/home/u", "/cfg/morvanetools/Comfig.ini"},
        PathCase{"HomeConfigWhenXdgUnset", false, "", "/home/u", "/home/u/.config/morvanetools/Comfig.ini"},
        PathCase{"RelativeXdgIgnored", false, "cfg", "/home/u", "/home/u/.config/morvanetools/Comfig.ini"},
        PathCase{"PortableInstallKeepsItsOwnFile", true, "/cfg", "/home/u", "@exe"}),
    [](const auto& row) { return std::string(row.param.name); });
#else
// Windows: the file in %APPDATA%\morvanetools unless the executable's
// folder already holds one (a portable install); folder names in Chinese
// go through the system's wide calls whole.
struct WindowsPathCase {
  const char* name;
  const char* exeFolder;  // under the test's folder
  bool fileBesideExe;
  const char* appData;    // "" unset
  const char* expected;   // "@exe" beside the executable, "@cwd" in the current folder
};

class WindowsSettingsPathChoice : public testing::TestWithParam<WindowsPathCase> {};

TEST_P(WindowsSettingsPathChoice, PicksTheOneSharedFile) {
  test::TempDir dir;
  const std::string exeDir = dir.Path() + "\\" + GetParam().exeFolder;
  // The executable's folder is created through NativePath so that the Chinese folder name in one
  // case can be created.
  ASSERT_TRUE(std::filesystem::create_directory(NativePath(exeDir)));
  if (GetParam().fileBesideExe) WriteAll(exeDir + "\\Comfig.ini", "[SerilSet]\r\n");
  const std::string chosen = ChooseWindowsSettingsFilePath(exeDir, GetParam().appData);
  // "@cwd" resolves to Comfig.ini in the process's current folder, converted through Utf8Path so
  // it can be compared with the chosen path.
  const std::string expected = std::string(GetParam().expected) == "@exe"   ? exeDir + "\\Comfig.ini"
                               : std::string(GetParam().expected) == "@cwd" ? Utf8Path(std::filesystem::current_path() / "Comfig.ini")
                                                                           : GetParam().expected;
  EXPECT_EQ(chosen, expected);
}

// An absolute APPDATA gives APPDATA\morvanetools\Comfig.ini. A relative or unset APPDATA falls
// back to the current folder. A portable file beside the executable wins, even in a folder with a
// Chinese name.
INSTANTIATE_TEST_SUITE_P(
    LinkSettingsFile, WindowsSettingsPathChoice,
    testing::Values(
        WindowsPathCase{"AppDataWhenNoFileBesideTheProgram", "bin", false, "C:\\Users\\技术员\\AppData\\Roaming",
                        "C:\\Users\\技术员\\AppData\\Roaming\\morvanetools\\Comfig.ini"},
        WindowsPathCase{"PortableInstallKeepsItsOwnFile", "bin", true, "C:\\Users\\u\\AppData\\Roaming", "@exe"},
        WindowsPathCase{"PortableInstallInAChineseFolder", "电池工具", true, "C:\\Users\\u\\AppData\\Roaming", "@exe"},
        WindowsPathCase{"RelativeAppDataIgnored", "bin", false, "Roaming", "@cwd"},
        WindowsPathCase{"NoAppDataTheCurrentFolder", "bin", false, "", "@cwd"}),
    [](const auto& row) { return std::string(row.param.name); });
#endif

}  // namespace
}  // namespace mt
