// What the live pages show for a record: pack summary and cell list texts,
// the parallel summary's rows, and when the board's clock needs setting.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "core/monitoring/board_clock.h"
#include "core/monitoring/pack_view.h"
#include "core/monitoring/parallel_view.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

// 991 is 9.91 V, 0xFC18 is -10.00 A, and the spread is 3304 - 3301 = 3 mV.
TEST(PackSummaryView, FormatsTheBoardsUnits) {
  PackStatus s;
  s.cellCount = 3;
  s.cellVoltage[0] = 3301;
  s.cellVoltage[1] = 3304;
  s.cellVoltage[2] = 3302;
  s.totalVoltage = 991;         // 9.91 V
  s.current = 0xFC18;           // -10.00 A
  s.softwareVersion = 0x0A;
  s.productionDate = 0x2C6F;    // 2022-03-15
  s.nominalCapacity = 10000;
  const PackSummaryView v = MakePackSummaryView(s);
  EXPECT_EQ(v.totalVoltage, "9.91 V");
  EXPECT_EQ(v.current, "\u221210.00 A");
  EXPECT_EQ(v.highestCell, "3.304 V");
  EXPECT_EQ(v.lowestCell, "3.301 V");
  EXPECT_EQ(v.differenceMv, 3);
  EXPECT_EQ(v.difference, "3 mV");
  // 9910 / 3 is 3303.33, shown as 3.303.
  EXPECT_EQ(v.averageCell, "3.303 V");  // 9910 mV / 3, not the mean of the readings
  EXPECT_EQ(v.softwareVersion, "0A");
  EXPECT_EQ(v.productionDate, "2022-03-15");
  // The nominal capacity is in units of 10 mAh: 10000 gives 100000 mAh, shown as 100.00 Ah.
  EXPECT_EQ(v.nominalMah, 100000);
  EXPECT_EQ(v.nominalCapacity, "100.00 Ah");
}

// A default record has no cells, yet the list still has ten rows and the average is 0 rather than
// a division by zero.
TEST(PackSummaryView, NoCellsGivesAZeroAverage) {
  PackStatus s;
  s.totalVoltage = 5000;
  EXPECT_EQ(MakePackSummaryView(s).averageCell, "0.000 V");
  EXPECT_EQ(CellListRows(s), 10u);
}

// Balance 5 marks cells 1 and 3. The third text of the other column is filled only when the clock
// is asked for; the hour 0x88 shows as 08.
TEST(CellList, BalancingAndProbesAndTheClockColumn) {
  PackStatus s;
  s.cellCount = 4;
  s.balanceStatus = 5;
  s.ambientTemperature = 2631;  // -10.0
  s.pcbTemperature = 2981;      // 25.0
  s.clockLength = 6;
  s.clock = {0x30, 0x15, 0x88, 0x05, 0x12, 0x26};  // hour byte carries the write flag
  EXPECT_EQ(MakeCellRow(s, 0, kLangEnglish).balance, "ON");
  EXPECT_EQ(MakeCellRow(s, 1, kLangEnglish).balance, "");
  EXPECT_EQ(MakeCellRow(s, 2, kLangEnglish).balance, "ON");
  EXPECT_EQ(MakeCellRow(s, 3, kLangEnglish).number, "4");
  const auto withClock = OtherColumnTexts(s, true, kLangEnglish);
  EXPECT_EQ(withClock[0], "Air  \u221210.0 \u00B0C");
  EXPECT_EQ(withClock[1], "PCB  25.0 \u00B0C");
  EXPECT_EQ(withClock[2], "Time  2026-12-05 08:15:30");
  // The Traditional Chinese interface uses its own label for the ambient probe, as the pack
  // display does.
  const auto withoutClock = OtherColumnTexts(s, false, kLangTraditional);
  EXPECT_EQ(withoutClock[0], "\u74B0\u5883  \u221210.0 \u00B0C");
  EXPECT_EQ(withoutClock[2], "");
}

TEST(ParallelView, PresentPacksInOrderWithTheirColumns) {
  ParallelSummary s;
  s.header[1] = 123;
  s.header[3] = 2;
  s.header[30] = 0x0005;
  s.header[31] = 0x0021;
  s.header[23] = 0xFFFF;
  s.header[24] = 0xFF38;  // -2.00 A
  auto& pack3 = s.packs[2];
  pack3[0] = 10;
  pack3[20] = 0x0000;
  // Pack words 20 and 21 form 200, shown as 2.00; word 22, 2981, is 25.0.
  pack3[21] = 0x00C8;  // 2.00 A
  pack3[22] = 2981;
  const ParallelView v = MakeParallelView(s);
  EXPECT_EQ(v.softwareVersion, "1.23");
  EXPECT_EQ(v.totals1[5], "\u22122.00 A");
  EXPECT_EQ(v.totals2[3], "0x0005");
  EXPECT_TRUE(v.protectionFlags[0]);
  EXPECT_TRUE(v.protectionFlags[5]);
  EXPECT_FALSE(v.protectionFlags[1]);
  ASSERT_EQ(v.packRows.size(), 2u);
  EXPECT_EQ(v.packRows[0].packNumber, 1);
  // Pack numbers are the 1-based bit positions of the presence mask, and rows follow their order.
  EXPECT_EQ(v.packRows[1].packNumber, 3);
  // One quantity a column: the number alone, the unit in the heading.
  EXPECT_EQ(v.packRows[1].columns[5], "2.00");
  EXPECT_EQ(v.packRows[1].columns[6], "25.0");
  EXPECT_EQ(v.packRows[1].columns[26], "0.000");  // cell 10
  EXPECT_EQ(ParallelLowerColumnQuantity(26), Quantity::kCellVoltage);
  // Column 13 has no quantity, so its heading carries no unit.
  EXPECT_EQ(ParallelLowerColumnQuantity(13), std::nullopt);
  EXPECT_EQ(v.packRows[1].columns[27], "");        // cell 11 and on: empty
  EXPECT_EQ(ParallelLowerRows(v), 2u);
}

// The charge over-current and the second-level over-current flags were
// listed twice under the same names; each bit names its own protection.
TEST(ParallelView, EachProtectionFlagHasItsOwnName) {
  // In every language, the eight flag bits must give eight different names.
  for (Language lang : kAllLanguages) {
    std::set<std::string> names;
    for (size_t bit = 0; bit < 8; ++bit) names.insert(std::string(Tr(ParallelFlagKey(bit), lang)));
    EXPECT_EQ(names.size(), 8u) << LanguageCode(lang);
  }
}

// header[3] declares one pack, but mask 0x0007 has three bits, so the rows follow the mask.
TEST(ParallelView, MorePacksThanDeclaredGetRows) {
  ParallelSummary s;
  s.header[3] = 1;
  s.header[30] = 0x0007;
  EXPECT_EQ(ParallelLowerRows(MakeParallelView(s)), 3u);
}

// The PC's local time for a calendar date and time.
std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // tm_isdst -1 lets mktime decide whether daylight saving applies, so the result is this local
  // wall-clock time in any season.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// From the PC's 12:00:00, 11:59:10 is 50 s off, within the minute. The hour byte 0x92 reads as 12
// once the flag is masked. Month 0x13, 30 February and the digit 0x0A fail as dates or BCD. Zero
// length means nothing was read, so no setting is asked for.
TEST(BoardClock, NeedsSettingWhenOffByMoreThanAMinuteOrInvalid) {
  struct Case {
    const char* name;
    std::array<uint8_t, 6> clock;  // BCD s, min, h, day, month, year - 2000
    uint8_t length;
    bool needsSetting;
  };
  // PC: 2023-03-06 12:00:00.
  const Case cases[] = {
      {"same time", {0x00, 0x00, 0x12, 0x06, 0x03, 0x23}, 6, false},
      {"50 s behind", {0x10, 0x59, 0x11, 0x06, 0x03, 0x23}, 6, false},
      {"write flag in the hour byte is ignored", {0x00, 0x00, 0x92, 0x06, 0x03, 0x23}, 6, false},
      {"two minutes ahead", {0x00, 0x02, 0x12, 0x06, 0x03, 0x23}, 6, true},
      {"a day behind", {0x00, 0x00, 0x12, 0x05, 0x03, 0x23}, 6, true},
      {"factory default date", {0x00, 0x00, 0x00, 0x01, 0x01, 0x00}, 6, true},
      {"month 13 is no date", {0x00, 0x00, 0x12, 0x06, 0x13, 0x23}, 6, true},
      {"30 February is no date", {0x00, 0x00, 0x12, 0x30, 0x02, 0x23}, 6, true},
      {"not BCD", {0x0A, 0x00, 0x12, 0x06, 0x03, 0x23}, 6, true},
      {"no clock read", {}, 0, false},
  };
  const std::time_t pc = Local(2023, 3, 6, 12, 0, 0);
  for (const Case& c : cases) {
    PackStatus s;
    s.clock = c.clock;
    s.clockLength = c.length;
    EXPECT_EQ(BoardClockNeedsSetting(s, pc), c.needsSetting) << c.name;
  }
}

}  // namespace
}  // namespace mt
