// The live data log: header and row format, follow-on files, GBK bytes with
// CR LF line ends, and rows kept while their file cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/monitoring/live_log.h"
#include "core/text/gbk.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the GBK bytes and CR LF line ends arrive unchanged; an empty file gives
// an empty string, which StartTruncatesOrKeepsTheChosenFile checks for.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on CR LF only and decodes each line from GBK. A final CR LF adds no empty line, so
// "h\r\nr\r\n" gives two lines, while a last piece without CR LF is still kept.
std::vector<std::string> Lines(const std::string& gbk) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < gbk.size()) {
    const size_t end = gbk.find("\r\n", at);
    lines.push_back(GbkToUtf8(gbk.substr(at, end - at)));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

// Fills the fields directly without mktime, so weekday and day of year stay zero. The month is
// taken 1-based here, because tm_mon counts from 0.
std::tm Time(int year, int month, int day, int hour = 9, int minute = 5, int second = 7) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// A fixed status whose whole data line DataLineColumns spells out. Each value is chosen so its
// written form can be checked by hand: current 0xFFF6 read as signed 16 bits is -10.
PackStatus ThreeCells() {
  PackStatus s;
  s.cellCount = 3;
  s.cellVoltage[0] = 3301;
  s.cellVoltage[1] = 3302;
  s.cellVoltage[2] = 3304;
  s.ntcCount = 2;
  s.ntcTemperature[0] = 2981;
  s.ntcTemperature[1] = 2631;
  s.totalVoltage = 991;
  s.current = 0xFFF6;
  s.rsoc = 75;
  s.remainingCapacity = 7500;
  s.nominalCapacity = 10000;
  s.cycleCount = 12;
  s.fetStatus = 0x01;
  s.protectionStatus = 0x0101;
  s.balanceStatus = 0x0000000A;
  return s;
}

TEST(LiveLogFormat, DefaultFileNameCarriesTheDate) {
  // The date goes into the name as zero-padded year, month and day: 6 March 2023 gives 20230306.
  EXPECT_EQ(DefaultLogFileName(Time(2023, 3, 6)), "记录数据20230306.xls");
}

TEST(LiveLogFormat, HeaderHasAColumnPerCellAndProbe) {
  // Only the counts are set, because the header depends on how many cells and probes there are,
  // not on their readings.
  PackStatus s;
  s.cellCount = 16;
  s.ntcCount = 4;
  const std::string header = LogHeaderLine(s);
  EXPECT_EQ(header.rfind("日期(date)\t时间(time))\t总电压(voltage)\t电流(current)\tCell1\tCell2\t", 0), 0u);
  EXPECT_NE(header.find("Cell16\t平均电压(avg cell)V)\t最高电压(max_cell)V)\t最低电压(min_cell)V\tRSOC\t"
                        "剩余容量(remaincap)AH)\t标容量称(fcc)Ah)\t循环次数(cycle))\t温度C(temp)1\t"),
            std::string::npos);
  // There is no Cell17 and no fifth temperature column: the columns stop exactly at cellCount and
  // ntcCount.
  EXPECT_EQ(header.find("Cell17"), std::string::npos);
  EXPECT_NE(header.find("温度C(temp)4\t充电MOS状态(C_FET))\t放电MOS状态(D_FET))\tProtectStatus\tBalanceStatus\t"),
            std::string::npos);
  EXPECT_EQ(header.find("温度C(temp)5"), std::string::npos);
  // Every field, the last included, is followed by a tab, as in the data lines.
  EXPECT_EQ(header.back(), '\t');
}

TEST(LiveLogFormat, DataLineColumns) {
  // Worked through ThreeCells: 991 gives 9.91 and -10 gives -0.10. Cells 3301, 3302 and 3304 mV
  // are written in volts to three places; their average 3302.33 writes as 3.302, with max 3.304
  // and min 3.301. Capacities 7500 and 10000 are written times ten. Probes give (2981-2731)/10 =
  // 25.0 and (2631-2731)/10 = -10.0. fet bit 0 gives charge ON and discharge OFF. Protection bits
  // 0 and 8 give two names, each ending in a hyphen, and balance 0xA is "a".
  EXPECT_EQ(LogDataLine(ThreeCells(), Time(2023, 3, 6)),
            "2023-03-06\t09:05:07\t9.91\t-0.10\t3.301\t3.302\t3.304\t3.302\t3.304\t3.301\t75\t75000\t100000\t12\t"
            "25.0\t-10.0\tON\tOFF\t单体过压-充电过流-\ta\t");
}

struct ValueCase {
  const char* name;
  void (*change)(PackStatus&);
  // Only a substring of the line is checked, so each expected piece carries its neighbouring tabs
  // to pin it to its column.
  const char* expected;  // a piece of the data line
};

class LiveLogValues : public testing::TestWithParam<ValueCase> {};

TEST_P(LiveLogValues, AreWrittenAsTheLogShowsThem) {
  PackStatus s = ThreeCells();
  // Each case changes one field of ThreeCells; the rest stays as in DataLineColumns.
  GetParam().change(s);
  EXPECT_NE(LogDataLine(s, Time(2023, 3, 6)).find(GetParam().expected), std::string::npos)
      << LogDataLine(s, Time(2023, 3, 6));
}

// 0x00C8 is 200, giving 2.00, and 0x8000 is -32768 as signed 16 bits, giving -327.68. Zero
// protection bits leave an empty field between D_FET and balance. All 16 bits give 16 names in bit
// order. Zero cells write 0.000 for average, max and min.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveLogValues,
    testing::Values(ValueCase{"ChargeCurrent", [](PackStatus& s) { s.current = 0x00C8; }, "\t9.91\t2.00\t"},
                    ValueCase{"LargestDischarge", [](PackStatus& s) { s.current = 0x8000; }, "\t-327.68\t"},
                    ValueCase{"NoProtectionIsAnEmptyField", [](PackStatus& s) { s.protectionStatus = 0; },
                              "\tON\tOFF\t\ta\t"},
                    ValueCase{"EveryProtectionName", [](PackStatus& s) { s.protectionStatus = 0xFFFF; },
                              "单体过压-单体欠压-整体过压-整体欠压-充电高温-充电低温-放电高温-放电低温-充电过流-"
                              "放电过流-短路保护-afe错误-软件锁定-环境高温-环境低温-pcb高温-\t"},
                    ValueCase{"BalanceInLowerCaseHex", [](PackStatus& s) { s.balanceStatus = 0x8000BEEF; },
                              "\t8000beef\t"},
                    ValueCase{"BothMosfetsOff", [](PackStatus& s) { s.fetStatus = 0; }, "\tOFF\tOFF\t"},
                    ValueCase{"NoCellsWritesZeroAverage", [](PackStatus& s) { s.cellCount = 0; },
                              "\t-0.10\t0.000\t0.000\t0.000\t75\t"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LiveLogFile, GbkHeaderThenRowsWithCrLf) {
  test::TempDir dir;
  LiveLog log;
  ASSERT_TRUE(log.Start(dir.Path(), "log.xls"));
  EXPECT_EQ(log.AppendLogRow(ThreeCells(), Time(2023, 3, 6)), LogAppendResult::kWritten);
  EXPECT_EQ(log.AppendLogRow(ThreeCells(), Time(2023, 3, 6, 9, 5, 8)), LogAppendResult::kWritten);
  const std::string bytes = ReadAll(dir.File("log.xls"));
  // "日期" in GBK is C8 D5 C6 DA.
  EXPECT_EQ(bytes.substr(0, 4), "\xC8\xD5\xC6\xDA");
  const auto lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], LogHeaderLine(ThreeCells()));
  EXPECT_EQ(lines[2], LogDataLine(ThreeCells(), Time(2023, 3, 6, 9, 5, 8)));
  // The file ends with the last field's tab and CR LF, with no empty line after it.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\t\r\n");
  // RowCounter counts the header line too: one header and two rows give 3.
  EXPECT_EQ(log.RowCounter(), 3);
}

TEST(LiveLogFile, StartTruncatesOrKeepsTheChosenFile) {
  test::TempDir dir;
  std::ofstream(dir.File("log.xls")) << "old";
  LiveLog log;
  // Passing false keeps the file's contents and the default truncates them. Start returns false
  // when the folder does not exist.
  ASSERT_TRUE(log.Start(dir.Path(), "log.xls", false));
  EXPECT_EQ(ReadAll(dir.File("log.xls")), "old");
  ASSERT_TRUE(log.Start(dir.Path(), "log.xls"));
  EXPECT_EQ(ReadAll(dir.File("log.xls")), "");
  EXPECT_FALSE(log.Start(dir.File("missing-folder"), "log.xls"));
}

TEST(LiveLogFile, FollowOnFileAfter14401Lines) {
  test::TempDir dir;
  std::ofstream(dir.File("1#-log.xls"), std::ios::binary) << "earlier run\r\n";
  LiveLog log;
  ASSERT_TRUE(log.Start(dir.Path(), "log.xls"));
  const PackStatus s = ThreeCells();
  const std::tm t = Time(2023, 3, 6);
  // 14400 rows plus the header fill the first file to 14401 lines, and the index is still 0.
  for (int i = 0; i < 14400; ++i) ASSERT_EQ(log.AppendLogRow(s, t), LogAppendResult::kWritten);
  EXPECT_EQ(log.RowCounter(), 14401);
  EXPECT_EQ(log.FileIndex(), 0u);
  // The next row opens "1#-log.xls": the index and "#-" are put before the chosen name.
  EXPECT_EQ(log.AppendLogRow(s, t), LogAppendResult::kWritten);
  EXPECT_EQ(log.FileIndex(), 1u);
  EXPECT_EQ(log.CurrentPath(), dir.File("1#-log.xls"));
  EXPECT_EQ(Lines(ReadAll(dir.File("log.xls"))).size(), 14401u);
  // The follow-on file from an earlier run is appended to, its header first.
  const auto lines = Lines(ReadAll(dir.File("1#-log.xls")));
  ASSERT_EQ(lines.size(), 3u);
  // The earlier run's line stays, and this run's header and row are appended after it rather than
  // replacing it.
  EXPECT_EQ(lines[0], "earlier run");
  EXPECT_EQ(lines[1], LogHeaderLine(s));
  EXPECT_EQ(lines[2], LogDataLine(s, t));
}

TEST(LiveLogFile, RowsWaitWhileTheFileCannotBeOpenedAndFollowInOrder) {
  test::TempDir dir;
  const std::string folder = dir.File("logs");
  fs::create_directory(folder);
  LiveLog log;
  ASSERT_TRUE(log.Start(folder, "log.xls"));
  ASSERT_EQ(log.AppendLogRow(ThreeCells(), Time(2023, 3, 6, 10, 0, 0)), LogAppendResult::kWritten);
  // With the folder gone, rows are queued and the call reports kKept instead of failing.
  fs::remove_all(folder);  // the folder vanishes (a pulled USB stick)
  EXPECT_EQ(log.AppendLogRow(ThreeCells(), Time(2023, 3, 6, 10, 0, 1)), LogAppendResult::kKept);
  PackStatus more = ThreeCells();
  more.cellCount = 2;  // a different layout: its own header when it starts a file
  EXPECT_EQ(log.AppendLogRow(more, Time(2023, 3, 6, 10, 0, 2)), LogAppendResult::kKept);
  EXPECT_EQ(log.WaitingRows(), 2u);
  fs::create_directory(folder);
  // Once the folder exists again, this append first writes the queue. The re-created file
  // therefore gets a header, the two kept rows and then this row.
  EXPECT_EQ(log.AppendLogRow(ThreeCells(), Time(2023, 3, 6, 10, 0, 3)), LogAppendResult::kWritten);
  EXPECT_EQ(log.WaitingRows(), 0u);
  // The re-created file is empty: it gets a header again, then the kept
  // rows in the order they were taken.
  const auto lines = Lines(ReadAll(folder + "/log.xls"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], LogHeaderLine(ThreeCells()));
  EXPECT_EQ(lines[1], LogDataLine(ThreeCells(), Time(2023, 3, 6, 10, 0, 1)));
  // The two-cell row does not start the file, so it gets no header of its own and sits under the
  // three-cell header.
  EXPECT_EQ(lines[2], LogDataLine(more, Time(2023, 3, 6, 10, 0, 2)));
  EXPECT_EQ(lines[3], LogDataLine(ThreeCells(), Time(2023, 3, 6, 10, 0, 3)));
}

TEST(LiveLogFile, KeptRowsAreBoundedOldestDropped) {
  test::TempDir dir;
  const std::string folder = dir.File("logs");
  fs::create_directory(folder);
  LiveLog log;
  ASSERT_TRUE(log.Start(folder, "log.xls"));
  fs::remove_all(folder);
  const PackStatus s = ThreeCells();
  // kMaxWaitingRows rows fill the queue while the folder is missing.
  for (size_t i = 0; i < LiveLog::kMaxWaitingRows; ++i) {
    ASSERT_EQ(log.AppendLogRow(s, Time(2023, 3, 6)), LogAppendResult::kKept);
  }
  // With the queue full, a further row is reported as kDropped and the count stays at the bound.
  EXPECT_EQ(log.AppendLogRow(s, Time(2023, 3, 7)), LogAppendResult::kDropped);
  EXPECT_EQ(log.WaitingRows(), LiveLog::kMaxWaitingRows);
  fs::create_directory(folder);
  // The queue is written and this row lands last, yet the call still reports kDropped. The file
  // ends at 14401 lines and no follow-on file appears.
  EXPECT_EQ(log.AppendLogRow(s, Time(2023, 3, 8)), LogAppendResult::kDropped);
  EXPECT_EQ(log.WaitingRows(), 0u);
  // Header and the 14400 rows that were kept, the newest last.
  const auto lines = Lines(ReadAll(folder + "/log.xls"));
  ASSERT_EQ(lines.size(), 14401u);
  EXPECT_EQ(lines[1], LogDataLine(s, Time(2023, 3, 6)));
  EXPECT_EQ(lines.back(), LogDataLine(s, Time(2023, 3, 8)));
  EXPECT_FALSE(fs::exists(folder + "/1#-log.xls"));
}

}  // namespace
}  // namespace mt
