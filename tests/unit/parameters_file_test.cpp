/*
 * Tests the parameter file format. FormatParameterFile turns a ParameterSet into fixed-layout text
 * lines; ParseParameterFile and ReadParameterFile read them back by key and can fill a FileReport
 * of missing, unknown, repeated and unreadable keys; WriteParameterFile writes the text to disk.
 * The first line is the type line, and its value decides whether the file loads at all. SampleSet
 * builds a set through ParameterPage::CollectParameters. Lines and Join split content and rejoin
 * it with a chosen line end, so tests can edit, reorder or re-terminate single lines.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_page.h"
#include "core/parameters/register_map.h"
#include "core/text/text_triple.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// A realistic set: the page defaults with an identity, collected.
ParameterSet SampleSet() {
  // A fixed name, bar code and date make every formatted line predictable. EXPECT is used because
  // ASSERT cannot appear in a function that returns a value.
  ParameterPage page(kAfeOz3717);
  page.SetText("DeviceName", "PACK-15S");
  page.SetText("BarCode", "BC0001");
  page.SetText(kYearKey, "2023");
  page.SetText(kMonthKey, "3");
  page.SetText(kDayKey, "6");
  ParameterSet set;
  EXPECT_TRUE(page.CollectParameters(set, kLangEnglish).ok);
  return set;
}

// For content that ends with its terminator, as the writer's output does, this returns each line
// without its end. For example, "a\r\r\nb\r\r\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& content, const std::string& end = "\r\r\n") {
  std::vector<std::string> lines;
  for (size_t at = 0; at < content.size();) {
    const size_t e = content.find(end, at);
    lines.push_back(content.substr(at, e - at));
    at = e + end.size();
  }
  return lines;
}

// The end is appended after every line, including the last, so Join(Lines(c), "\r\r\n") reproduces
// writer output exactly.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const auto& l : lines) out += l + end;
  return out;
}

// The expected strings fix the padding of each key byte for byte, including the tab in the AIROT_T
// line. Any change to spacing or line order fails here.
TEST(WriteParameterFile, ExactLayout) {
  const std::string content = FormatParameterFile(SampleSet());
  const auto lines = Lines(content);
  ASSERT_EQ(lines.size(), 99u);
  EXPECT_EQ(lines[0], "  FileCode               3840");
  EXPECT_EQ(lines[1], "  DesignCapacity        1000");
  EXPECT_EQ(lines[9], "  ChgOverTemp        3381");
  EXPECT_EQ(lines[26], "  OverDisCurrent        64536");
  EXPECT_EQ(lines[57], "  ManufacturerName       ABCDEF");
  EXPECT_EQ(lines[58], "  DeviceName             PACK-15S");
  EXPECT_EQ(lines[59], "  BarCode                BC0001");
  EXPECT_EQ(lines[62], "  AIROT_T\t        5");
  EXPECT_EQ(lines[69], "  Alarm_cell_ov        3700");
  EXPECT_EQ(lines[74], "  Alarm_PACKOV_R       5520");
  EXPECT_EQ(lines[77], "  Alarm_CHGOC       2000");
  EXPECT_EQ(lines[98], "  Alarm_SOC_r        5");
  // The file ends with a full terminator rather than with an unterminated last line.
  EXPECT_EQ(content.substr(content.size() - 3), "\r\r\n");
}

TEST(WriteParameterFile, TextsStartAtColumn25AndEmptyTextKeepsThePrefix) {
  ParameterSet set = SampleSet();
  set.SetText(TextRegister::kBarCode, "");
  const auto lines = Lines(FormatParameterFile(set));
  EXPECT_EQ(lines[57].substr(kTextValueColumn), "ABCDEF");
  EXPECT_EQ(lines[58].substr(kTextValueColumn), "PACK-15S");
  EXPECT_EQ(lines[59], "  BarCode                ");
  // An empty text still writes its key padded out to the value column, with nothing after it.
  EXPECT_EQ(lines[59].size(), kTextValueColumn);
}

TEST(ReadParameterFile, WrittenFileLoadsExactly) {
  test::TempDir dir;
  const ParameterSet set = SampleSet();
  ASSERT_EQ(WriteParameterFile(dir.File("a.fig"), set), FileStatus::kOk);
  ParameterSet back;
  FileReport report;
  ASSERT_EQ(ReadParameterFile(dir.File("a.fig"), back, &report), FileStatus::kOk);
  // Clean means the report holds no missing, unknown, repeated or unreadable key.
  EXPECT_TRUE(report.Clean());
  ParameterSet expected = set;
  expected.reserved = {};  // 0xAA is not filed
  EXPECT_EQ(back, expected);
}

// The writer's own "\r\r\n" output is the reference. Rejoining the same lines with each of the
// three ends must give an equal set and a clean report.
TEST(ReadParameterFile, LineEndsAllReadTheSame) {
  const std::string content = FormatParameterFile(SampleSet());
  const auto lines = Lines(content);
  ParameterSet reference;
  ASSERT_EQ(ParseParameterFile(content, reference), FileStatus::kOk);
  for (const char* end : {"\n", "\r\n", "\r\r\n"}) {
    ParameterSet set;
    FileReport report;
    ASSERT_EQ(ParseParameterFile(Join(lines, end), set, &report), FileStatus::kOk);
    EXPECT_EQ(set, reference);
    EXPECT_TRUE(report.Clean());
  }
}

struct TypeLineCase {
  const char* name;
  const char* line;
  bool accepted;
};

class TypeLineTest : public testing::TestWithParam<TypeLineCase> {};

// Only the first line varies; the DesignCapacity line after it gives the parser something to load
// when the type line is accepted.
TEST_P(TypeLineTest, DecidesWhetherTheFileLoads) {
  ParameterSet set;
  const std::string content = std::string(GetParam().line) + "\r\r\n  DesignCapacity        1000\r\r\n";
  EXPECT_EQ(ParseParameterFile(content, set) == FileStatus::kOk, GetParam().accepted);
}

// The key word and the spacing of the type line are free, but its value must be exactly the
// expected number. A padded number, another number, a missing value, an empty line or binary bytes
// all refuse the file.
INSTANTIATE_TEST_SUITE_P(
    TypeLines, TypeLineTest,
    testing::Values(TypeLineCase{"AsWritten", "  FileCode               3840", true},
                    TypeLineCase{"NoLeadingSpacesOneSeparator", "FileCode 3840", true},
                    TypeLineCase{"AnyKeyWord", "Whatever 3840", true},
                    TypeLineCase{"FiveDigitsReadAsFour", "  FileCode 03840", false},
                    TypeLineCase{"OtherType", "  FileCode 3841", false},
                    TypeLineCase{"NoValue", "  FileCode", false},
                    TypeLineCase{"Empty", "", false},
                    TypeLineCase{"BinaryJunk", "\x01\x02\xff\xfe junk \x7f", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Every register the file leaves out stays zero, and each key of the register map is reported
// missing, so the count equals the map size.
TEST(ReadParameterFile, OnlyTheTypeLineGivesAZeroSetAndReportsEveryKey) {
  ParameterSet set;
  FileReport report;
  ASSERT_EQ(ParseParameterFile("  FileCode               3840\r\r\n", set, &report), FileStatus::kOk);
  EXPECT_EQ(set, ParameterSet{});
  EXPECT_EQ(report.missing.size(), RegisterMap().size());
}

// Text values are read from a fixed column, wherever the value actually starts. "  BarCode" plus
// 15 blanks puts X at index 24, one before the column, so X is lost. Seventeen blanks leave one
// blank inside the value. Longer values are cut to 31 characters.
TEST(ReadParameterFile, TextColumnRule) {
  auto load = [](const std::string& line) {
    ParameterSet set;
    // A one-blank separator on the type line is accepted, as TypeLineTest shows.
    EXPECT_EQ(ParseParameterFile("  FileCode 3840\n" + line + "\n", set), FileStatus::kOk);
    return set.Text(TextRegister::kBarCode);
  };
  EXPECT_EQ(load("  BarCode               XYZ"), "YZ");     // value at column 24
  EXPECT_EQ(load("  BarCode                 XYZ"), " XYZ");  // value at column 26
  EXPECT_EQ(load("  BarCode                " + std::string(40, 'B')), std::string(31, 'B'));
}

// Swapping lines, both neighbouring and far apart, must not change the loaded set or make the
// report unclean, because values are matched by key and not by position.
TEST(ReadParameterFile, ReorderedLinesLoadByKey) {
  const std::string content = FormatParameterFile(SampleSet());
  auto lines = Lines(content);
  std::swap(lines[21], lines[22]);  // CellOverVoltage and CellOVRelease
  std::swap(lines[10], lines[90]);
  ParameterSet reference, set;
  ParseParameterFile(content, reference);
  FileReport report;
  ASSERT_EQ(ParseParameterFile(Join(lines, "\r\r\n"), set, &report), FileStatus::kOk);
  EXPECT_EQ(set, reference);
  EXPECT_TRUE(report.Clean());
}

TEST(ReadParameterFile, MissingAndUnknownKeysAreReportedAndTheRestLandsRight) {
  const std::string content = FormatParameterFile(SampleSet());
  auto lines = Lines(content);
  // After this erase, every later index refers to the line one further down in the original
  // content.
  lines.erase(lines.begin() + 5);                 // DischargingRate
  lines[30] = "  NoSuchKey        77";               // NtcConfig's line, now after the erase
  lines.insert(lines.begin() + 40, "  PackNum        abc");  // given again: the first one counts
  ParameterSet reference, set;
  ParseParameterFile(content, reference);
  FileReport report;
  ASSERT_EQ(ParseParameterFile(Join(lines, "\r\r\n"), set, &report), FileStatus::kOk);
  EXPECT_EQ(report.missing, (std::vector<std::string>{"DischargingRate", "NtcConfig"}));
  EXPECT_EQ(report.unknown, (std::vector<std::string>{"NoSuchKey"}));
  EXPECT_EQ(report.repeated, (std::vector<std::string>{"PackNum"}));
  // The cell count from the original PackNum line survives, so the "abc" copy is only reported as
  // repeated.
  EXPECT_EQ(*set.Word(0x2F), 15u);
  // A missing key leaves its register at zero rather than at a page default.
  EXPECT_EQ(*set.Word(0x14), 0u);
  EXPECT_EQ(*set.Word(0x24), *reference.Word(0x24));  // later values stay in their registers
  EXPECT_EQ(set.Text(TextRegister::kDeviceName), "PACK-15S");
  // A report with entries produces a non-empty message for the user.
  EXPECT_FALSE(FileReportMessage(report, kLangEnglish).empty());
}

// Three lines each go wrong in their own way. A 1 MiB run of digits is unreadable, and its
// register stays 0. A 1 MiB key is reported unknown, with its name cut to at most 43 characters. A
// line with a NUL and binary bytes before "BarCode" is a second unknown key; the length 14 is
// given so the embedded NUL is kept. Content of 5 MiB is refused as a wrong type.
TEST(ReadParameterFile, HostileContent) {
  std::string huge = "  FileCode 3840\n  DesignCapacity " + std::string(1 << 20, '9') + "\n";
  huge += "  " + std::string(1 << 20, 'K') + " 5\n";
  huge += std::string("\0\x01\x02\xff  BarCode\n", 14);
  ParameterSet set;
  FileReport report;
  ASSERT_EQ(ParseParameterFile(huge, set, &report), FileStatus::kOk);
  EXPECT_EQ(*set.Word(0x10), 0u);
  EXPECT_EQ(report.unreadable, (std::vector<std::string>{"DesignCapacity"}));
  ASSERT_EQ(report.unknown.size(), 2u);
  EXPECT_LE(report.unknown[0].size(), 43u);
  ParameterSet big;
  EXPECT_EQ(ParseParameterFile("  FileCode 3840\n" + std::string(5u << 20, 'x'), big), FileStatus::kWrongType);
}

// A directory that does not exist makes reading fail to open and writing fail to create. The
// status messages are fixed texts in each language.
TEST(ReadParameterFile, OpenErrors) {
  ParameterSet set;
  EXPECT_EQ(ReadParameterFile("/nonexistent/dir/a.fig", set), FileStatus::kOpenError);
  EXPECT_EQ(WriteParameterFile("/nonexistent/dir/a.fig", set), FileStatus::kCreateError);
  EXPECT_EQ(FileStatusMessage(FileStatus::kOpenError, kLangEnglish), "Cannot open the file");
  EXPECT_EQ(FileStatusMessage(FileStatus::kOpenError, kLangSimplified), "打开文件错误");
  EXPECT_EQ(FileStatusMessage(FileStatus::kWrongType, kLangTraditional), "檔案類型不對，請重試!");
  EXPECT_EQ(FileStatusMessage(FileStatus::kCreateError, kLangSimplified), "无法创建文件");
}

// The parser does not enforce ranges. 300 is kept in the 16-bit low half, and -5 keeps its
// two's-complement bits in a 32-bit word. The page shows both values as they are.
TEST(ReadParameterFile, SplitHalfTakesLow16BitsAndNegativeWordsKeepTheirBits) {
  ParameterSet set;
  ASSERT_EQ(ParseParameterFile("FileCode 3840\n  CellOVDelay 300\n  ChgLowTemp -5\n", set), FileStatus::kOk);
  EXPECT_EQ(*set.Half(0x3D, false), 300);
  EXPECT_EQ(*set.Word(0x1A), static_cast<uint32_t>(-5));
  // The page refuses both at the next write or export.
  ParameterPage page;
  page.ShowParameters(set);
  EXPECT_EQ(page.Text("CellOVDelay"), "300");
}

// The name is built from the date with the month and day zero-padded to two digits: 2023, 3, 6
// gives 20230306.
TEST(DefaultFileName, FromTheDate) { EXPECT_EQ(DefaultParameterFileName(2023, 3, 6), "Vex-20230306.fig"); }

}  // namespace
}  // namespace mt
