// What the pack information page shows for a record, as texts.
#include <gtest/gtest.h>

#include <string>

#include "core/monitoring/pack_display.h"
#include "core/text/text_triple.h"

namespace mt {
namespace {

// Finds a field by its English caption, so the same lookup works in every display language. The
// "<missing>" result makes an absent field fail the comparison visibly instead of matching an
// empty value.
std::string FieldValue(const PackDisplay& d, const std::string& englishCaption) {
  for (const auto& f : d.fields) {
    if (f.englishCaption == englishCaption) return f.value;
  }
  return "<missing>";
}

// Returns the English captions of the lit indicators, in the order they appear.
std::vector<std::string> Lit(const std::vector<DisplayIndicator>& indicators) {
  std::vector<std::string> lit;
  for (const auto& i : indicators) {
    if (i.lit) lit.push_back(i.englishCaption);
  }
  return lit;
}

// Raw units behind the expected texts: 1321 is 13.21 V, and 0xFC18 is -1000 as a signed 16-bit
// value, shown as -10.00 A. Probes 2981 and 2631 are 25.0 and -10.0 °C. Balance 5 sets bits 0 and
// 2, which are cells 1 and 3. FET status 2 is charge off and discharge on. Protection bit 10 is
// the short circuit. Alarm bit 1 is the cell over-voltage alarm.
PackStatus FourCells() {
  PackStatus s;
  s.cellCount = 4;
  s.cellVoltage = {3301, 3320, 3290, 3305};
  s.ntcCount = 2;
  s.ntcTemperature = {2981, 2631};
  s.totalVoltage = 1321;
  s.current = 0xFC18;
  s.remainingCapacity = 7500;
  s.nominalCapacity = 10000;
  s.cycleCount = 42;
  s.softwareVersion = 0x0A;
  s.productionDate = 0x2C6F;
  s.ambientTemperature = 2981;
  s.pcbTemperature = 3011;
  s.balanceStatus = 5;
  s.fetStatus = 2;
  s.protectionStatus = 0x0400;
  s.alarmStatus = 0x8002;  // bit 15 has no indicator
  s.rsoc = 75;
  return s;
}

TEST(PackDisplayFields, SummaryTexts) {
  const PackDisplay d = BuildPackDisplay(FourCells(), false, kLangEnglish);
  EXPECT_EQ(FieldValue(d, "Voltage:"), "13.21 V");
  EXPECT_EQ(FieldValue(d, "Current:"), "\u221210.00 A");
  // 13210 / 4 is 3302.5, shown as 3.302, so the fraction is dropped. The cells' own mean, 13216 /
  // 4, would give 3.304.
  EXPECT_EQ(FieldValue(d, "Avg Cell:"), "3.302 V");  // 13210 / 4, not the mean of the cells
  EXPECT_EQ(FieldValue(d, "Max Cell:"), "3.320 V");
  EXPECT_EQ(FieldValue(d, "Min Cell:"), "3.290 V");
  // 3320 - 3290 = 30, the spread between the highest and lowest cell.
  EXPECT_EQ(FieldValue(d, "Diff Voltage:"), "30 mV");
  EXPECT_EQ(FieldValue(d, "CycleCount:"), "42");
  EXPECT_EQ(FieldValue(d, "FCC:"), "100.00 Ah");
  EXPECT_EQ(FieldValue(d, "RemainCap:"), "75.00 Ah");
  EXPECT_EQ(FieldValue(d, "Version:"), "0A");
  EXPECT_EQ(FieldValue(d, "Date:"), "2022-03-15");
  EXPECT_EQ(d.chargeFet.value, "OFF");
  EXPECT_EQ(d.dischargeFet.value, "ON");
  EXPECT_EQ(Lit(d.protection), std::vector<std::string>{"SHORT CIRCUIT:"});
  EXPECT_EQ(Lit(d.alarm), std::vector<std::string>{"Alarm_Cell_OV:"});
  // There are fifteen alarm indicators, so the fixture's bit 15 lights nothing even though it is
  // set.
  EXPECT_EQ(d.alarm.size(), 15u);
  EXPECT_EQ(d.rsoc, 75);
}

TEST(PackDisplayList, FourCellsFillFourOfTenRows) {
  const PackDisplay d = BuildPackDisplay(FourCells(), false, kLangEnglish);
  // The list always has at least ten rows; rows past the cell count stay blank.
  ASSERT_EQ(d.rows.size(), 10u);
  EXPECT_EQ(d.rows[0][0], "1");
  EXPECT_EQ(d.rows[0][1], "3.301");
  EXPECT_EQ(d.rows[0][2], "ON");
  EXPECT_EQ(d.rows[1][2], "");
  EXPECT_EQ(d.rows[2][2], "ON");
  EXPECT_EQ(d.rows[3][0], "4");
  EXPECT_EQ(d.rows[4][0], "");
  // Column 3 lists the probes in order: 2981 gives 25.0 and 2631 gives -10.0. With ntcCount 2, the
  // third row is blank.
  EXPECT_EQ(d.rows[0][3], "25.0");
  EXPECT_EQ(d.rows[1][3], "\u221210.0");
  EXPECT_EQ(d.rows[2][3], "");
  // Each name beside its value.
  EXPECT_EQ(d.rows[0][4], "Air  25.0 \u00B0C");
  // The PCB temperature 3011 is (3011 - 2731) / 10 = 28.0 °C.
  EXPECT_EQ(d.rows[1][4], "PCB  28.0 \u00B0C");
  EXPECT_EQ(d.rows[2][4], "");  // no clock without READ_RTC
}

// The page's values speak the page's language too: no English ON/OFF or
// "Air" in a Chinese interface (PCB keeps its name).
TEST(PackDisplayList, ValuesInTheChosenLanguage) {
  struct Case {
    Language lang;
    const char* on;
    const char* off;
    const char* balancing;
    const char* air;
  };
  const Case cases[] = {{kLangSimplified, "开", "关", "开启", "环境"},
                        {kLangTraditional, "開", "關", "開啟", "環境"},
                        {kLangEnglish, "ON", "OFF", "ON", "Air"}};
  for (const Case& c : cases) {
    const PackDisplay d = BuildPackDisplay(FourCells(), false, c.lang);
    // fetStatus 2 gives charge off and discharge on in every language.
    EXPECT_EQ(d.chargeFet.value, c.off) << LanguageCode(c.lang);
    EXPECT_EQ(d.dischargeFet.value, c.on) << LanguageCode(c.lang);
    // The balancing text in Chinese differs from the FET's "on"; English uses ON for both.
    EXPECT_EQ(d.rows[0][2], c.balancing) << LanguageCode(c.lang);
    EXPECT_EQ(d.rows[0][4], std::string(c.air) + "  25.0 \u00B0C") << LanguageCode(c.lang);
    EXPECT_EQ(d.rows[1][4], "PCB  28.0 \u00B0C") << LanguageCode(c.lang);
  }
}

TEST(PackDisplayList, ClockRowsWithReadRtc) {
  PackStatus s = FourCells();
  s.clockLength = 6;
  s.clock = {0x30, 0x15, 0x88, 0x05, 0x12, 0x26};  // hour byte with its flag bit set
  // The clock bytes are BCD seconds, minutes, hour, day, month and year - 2000. The hour byte 0x88
  // shows as 08, so the flag bit is masked off. The time row appears only when the second argument
  // is true.
  EXPECT_EQ(BuildPackDisplay(s, true, kLangEnglish).rows[2][4], "Time  2026-12-05 08:15:30");
  EXPECT_EQ(BuildPackDisplay(s, true, kLangSimplified).rows[2][4], "时间  2026-12-05 08:15:30");
}

// With no cells, the average is shown as zero rather than divided by zero, and all ten rows keep a
// blank number column.
TEST(PackDisplayList, NoCellsShowNoCellRowsAndZeroAverage) {
  PackStatus s = FourCells();
  s.cellCount = 0;
  const PackDisplay d = BuildPackDisplay(s, false, kLangEnglish);
  EXPECT_EQ(FieldValue(d, "Avg Cell:"), "0.000 V");
  ASSERT_EQ(d.rows.size(), 10u);
  for (const auto& row : d.rows) EXPECT_EQ(row[0], "");
}

// Above ten cells the list grows to one row per cell. Bit 31 of balanceStatus marks the last row,
// index 31.
TEST(PackDisplayList, ThirtyTwoCellsGiveThirtyTwoRows) {
  PackStatus s = FourCells();
  s.cellCount = 32;
  s.balanceStatus = 0x80000000;
  const PackDisplay d = BuildPackDisplay(s, false, kLangEnglish);
  ASSERT_EQ(d.rows.size(), 32u);
  EXPECT_EQ(d.rows[31][2], "ON");
}

// One language's expected captions: the voltage field, protection indicator 10, alarm indicator 0
// and the cell list's column 1.
struct CaptionCase {
  const char* name;
  Language lang;
  const char* voltage;
  const char* protection10;
  const char* alarm0;
  const char* column1;
};

class PackDisplayCaptions : public testing::TestWithParam<CaptionCase> {};

TEST_P(PackDisplayCaptions, FollowTheLanguage) {
  const auto& c = GetParam();
  const PackDisplay d = BuildPackDisplay(FourCells(), false, c.lang);
  // The caption follows the language while englishCaption stays English; FieldValue relies on
  // this.
  EXPECT_EQ(d.fields[0].caption, c.voltage);
  EXPECT_EQ(d.fields[0].englishCaption, "Voltage:");
  EXPECT_EQ(d.protection[10].caption, c.protection10);
  EXPECT_EQ(d.alarm[0].caption, c.alarm0);
  EXPECT_EQ(d.columnTitles[1], c.column1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackDisplayCaptions,
    testing::Values(CaptionCase{"Simplified", kLangSimplified, "总电压:", "短路保护:", "单体低压告警:", "单体电压 (V)"},
                    CaptionCase{"Traditional", kLangTraditional, "總電壓:", "短路保護:", "單體低壓告警:", "單體電壓 (V)"},
                    CaptionCase{"English", kLangEnglish, "Voltage:", "SHORT CIRCUIT:", "Alarm_Cell_UV:", "Voltage (V)"}),
    [](const auto& row) { return std::string(row.param.name); });

// 'B', 'M' and 'S' are kept. The control byte 0x01 becomes '?'. 0xE9 becomes the Latin-1 character
// é, encoded as the two UTF-8 bytes C3 A9. Reading stops at the NUL, so the 'X' after it is
// dropped even though the length covers it.
TEST(PackDisplayText, HardwareTextOneCharacterPerByteUpToNul) {
  PackStatus s;
  const uint8_t text[] = {'B', 'M', 'S', 0x01, 0xE9, 0x00, 'X'};
  s.hardwareVersionLength = sizeof text;
  std::copy(std::begin(text), std::end(text), s.hardwareVersion.begin());
  EXPECT_EQ(HardwareDisplayText(s), "BMS?\xC3\xA9");
}

}  // namespace
}  // namespace mt
