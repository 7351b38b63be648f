// Values on screen: every quantity with its unit, one space, its own
// decimals, a true minus; headings carrying the unit once.
#include <gtest/gtest.h>

#include "core/parameters/register_map.h"
#include "core/text/units.h"

namespace mt {
namespace {

// Each row gives the exact text FormatQuantity must produce, so every quantity has its own
// decimals: three for cell voltage, two for pack voltage, current and Ah, one for temperature,
// none for counts and milli units.
TEST(Units, EachQuantityWithItsUnitAndDecimals) {
  struct Case {
    const char* name;
    Quantity quantity;
    double value;
    const char* text;
  };
  // Negative values take U+2212, not a hyphen; −0.001 A rounds to 0.00 at two decimals and so
  // loses its sign.
  const Case cases[] = {
      {"cell voltage", Quantity::kCellVoltage, 3.385, "3.385 V"},
      {"pack voltage", Quantity::kPackVoltage, 53.9, "53.90 V"},
      {"cell difference", Quantity::kMillivolts, 17, "17 mV"},
      {"discharge current", Quantity::kCurrent, -1.5, "\u22121.50 A"},
      {"charge current", Quantity::kCurrent, 6.04, "6.04 A"},
      {"a current that rounds to nothing has no sign", Quantity::kCurrent, -0.001, "0.00 A"},
      {"milliamps", Quantity::kMilliamps, 6150, "6150 mA"},
      {"capacity", Quantity::kCapacity, 100, "100.00 Ah"},
      {"milliamp hours", Quantity::kMilliampHours, 75020, "75020 mAh"},
      {"temperature", Quantity::kTemperature, 26.1, "26.1 \u00B0C"},
      {"frost", Quantity::kTemperature, -10, "\u221210.0 \u00B0C"},
      {"state of charge", Quantity::kPercent, 75, "75 %"},
      {"hours", Quantity::kHours, 1200, "1200 h"},
      {"seconds", Quantity::kSeconds, 5, "5 s"},
      {"milliseconds", Quantity::kMilliseconds, 2000, "2000 ms"},
      {"microseconds", Quantity::kMicroseconds, 250, "250 \u00B5s"},
      {"sense resistor", Quantity::kResistance, 2.5, "2.5 m\u03A9"},
  };
  // The streamed name marks which row failed.
  for (const Case& c : cases) EXPECT_EQ(FormatQuantity(c.quantity, c.value), c.text) << c.name;
}

// The leading hyphen becomes U+2212 only when a number follows it; a lone "-", "-x" and an empty
// string come back unchanged.
TEST(Units, FileNumbersInTheScreensForm) {
  EXPECT_EQ(ScreenNumber("-1.01"), "\u22121.01");
  EXPECT_EQ(ScreenNumber("1.01"), "1.01");
  EXPECT_EQ(ScreenNumber("-"), "-");
  EXPECT_EQ(ScreenNumber("-x"), "-x");
  EXPECT_EQ(ScreenNumber(""), "");
}

// A plus sign appears only when the rounded value is not zero: 0.04 °C shows as 0.0 with no sign,
// while 0.06 rounds up to +0.1.
TEST(Units, DifferencesAlwaysSigned) {
  struct Case {
    Quantity quantity;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {Quantity::kMillivolts, 12, "+12 mV"},
      {Quantity::kMillivolts, -82, "\u221282 mV"},
      {Quantity::kMillivolts, 0, "0 mV"},
      {Quantity::kTemperature, -1.1, "\u22121.1 \u00B0C"},
      {Quantity::kTemperature, 0.04, "0.0 \u00B0C"},
      {Quantity::kTemperature, 0.06, "+0.1 \u00B0C"},
      {Quantity::kMilliamps, 150, "+150 mA"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDifference(c.quantity, c.value), c.text) << c.value;
}

TEST(Units, TheBoardsRawUnits) {
  struct Case {
    const char* name;
    // The helper's result is computed when the array is built and is kept as a std::string.
    std::string shown;
    const char* text;
  };
  const Case cases[] = {
      {"cell, mV", CellVoltageText(3385), "3.385 V"},
      {"pack, 10 mV", PackVoltageText(5393), "53.93 V"},
      {"current, 10 mA, discharging", CurrentText(-150), "\u22121.50 A"},
      {"capacity, 10 mAh", CapacityText(10000), "100.00 Ah"},
      {"temperature, 0.1 K", TemperatureText(2992), "26.1 \u00B0C"},
      {"temperature below zero", TemperatureText(2631), "\u221210.0 \u00B0C"},
      {"difference", MillivoltText(17), "17 mV"},
      {"percent", PercentText(100), "100 %"},
      {"seconds", SecondsText(12), "12 s"},
      {"a stopwatch, truncated to tenths", StopwatchText(12399), "12.3 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.text) << c.name;
}

// The digits match FormatQuantity's but carry no unit; −0.04 at one decimal shows as 0.0 with no
// sign.
TEST(Units, NumbersAloneForTables) {
  EXPECT_EQ(FormatNumber(Quantity::kCellVoltage, 3.4), "3.400");
  EXPECT_EQ(FormatNumber(Quantity::kCurrent, -2.94), "\u22122.94");
  EXPECT_EQ(FormatNumber(Quantity::kTemperature, -0.04), "0.0");
}

// Any parenthesised unit, ASCII or fullwidth, "C" or "`C", is replaced by the quantity's symbol
// after one space; a heading without one gets the unit appended.
TEST(Units, HeadingsNameTheUnitOnce) {
  struct Case {
    const char* heading;
    Quantity quantity;
    const char* text;
  };
  const Case cases[] = {
      {"Voltage", Quantity::kPackVoltage, "Voltage (V)"},
      {"VOLTAGE(V)", Quantity::kPackVoltage, "VOLTAGE (V)"},
      {"Temp(C)", Quantity::kTemperature, "Temp (\u00B0C)"},
      {"\u6E29\u5EA6(`C)", Quantity::kTemperature, "\u6E29\u5EA6 (\u00B0C)"},
      {"\u603B\u7535\u538B\uFF08V\uFF09", Quantity::kPackVoltage, "\u603B\u7535\u538B (V)"},
      {"RM", Quantity::kCapacity, "RM (Ah)"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeadingWithUnit(c.heading, c.quantity), c.text) << c.heading;
}

// The parameter page shows the register map's units: each is one of the
// symbols above.
TEST(Units, TheRegisterMapWritesEveryUnitAsTheToolDoes) {
  // Empty counts as no unit; otherwise the unit must equal one of UnitSymbol's results for
  // enumerators 0 up to kCount.
  auto known = [](std::string_view unit) {
    if (unit.empty()) return true;
    for (int q = 0; q < static_cast<int>(Quantity::kCount); ++q)
      if (UnitSymbol(static_cast<Quantity>(q)) == unit) return true;
    return false;
  };
  // All three tables are checked, and each failure names the offending key and its unit.
  for (const RegisterField& f : RegisterMap()) EXPECT_TRUE(known(f.unit)) << f.fileKey << ": " << f.unit;
  for (const PageListInfo& l : PageLists()) EXPECT_TRUE(known(l.unit)) << l.key << ": " << l.unit;
  for (const AlarmRow& a : AlarmRows()) EXPECT_TRUE(known(a.unit)) << a.thresholdKey << ": " << a.unit;
  // CanonicalUnit turns the file's spellings into the screen's symbols.
  EXPECT_EQ(CanonicalUnit("S"), "s");
  EXPECT_EQ(CanonicalUnit("mR"), "m\u03A9");
  EXPECT_EQ(CanonicalUnit("us"), "\u00B5s");
}

}  // namespace
}  // namespace mt
