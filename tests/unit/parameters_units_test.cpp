/*
 * Checks how parameter values move between the board's raw register words and what the parameter
 * page shows and accepts. It covers unit conversion both ways, decimal text held in tenths, the
 * packed manufacture date, and the threshold and delay lists each front-end chip offers for a
 * given sense resistor. It also covers how list selections pack into the three protection bytes,
 * and where ParameterSet puts each register. The last test checks that RegisterMap lists every
 * field once, so that FindFieldByKey finds each one by its file key.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/parameters/page_units.h"
#include "core/parameters/parameter_set.h"
#include "core/parameters/register_map.h"

namespace mt {
namespace {

// One row of the RawToPage table: the name becomes the test's name through the lambda at the end
// of the instantiation, so each name must be a unique identifier.
struct ConversionCase {
  const char* name;
  UnitCode code;
  uint32_t raw;
  int64_t page;
};

class RawToPageTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(RawToPageTest, ShowsPageValue) {
  const auto& c = GetParam();
  EXPECT_EQ(RawToPage(c.code, c.raw), c.page);
}

// The temperature rows agree with (raw − 2731) / 10 cut toward zero: 2726 gives −0.5 → 0, 2721
// gives −1, 0 gives −273.1 → −273. The discharge rows agree with (65536 − raw) × 10: 0 → 655360,
// 64536 → 10000.
INSTANTIATE_TEST_SUITE_P(
    Conversions, RawToPageTest,
    testing::Values(ConversionCase{"TemperatureHalfDegreeBelowZeroTruncatesToZero", UnitCode::kDeciKelvin, 2726, 0},
                    ConversionCase{"TemperatureOneBelowZero", UnitCode::kDeciKelvin, 2721, -1},
                    ConversionCase{"TemperatureZeroRawIsAbsoluteZero", UnitCode::kDeciKelvin, 0, -273},
                    ConversionCase{"DischargeCurrentZeroRaw", UnitCode::kNeg10Ma, 0, 655360},
                    ConversionCase{"DischargeCurrentComplement", UnitCode::kNeg10Ma, 64536, 10000},
                    ConversionCase{"PackVoltageTenMillivolts", UnitCode::k10Mv, 5800, 58000},
                    ConversionCase{"CapacityTenMilliampHours", UnitCode::k10Mah, 1000, 10000}),
    [](const auto& row) { return std::string(row.param.name); });

// The reverse direction: 65536 − 55000 / 10 = 60036, −5 × 10 + 2731 = 2681, and 58009 / 10 drops
// the 9 mV remainder.
TEST(PageToRaw, StoresInBoardUnits) {
  EXPECT_EQ(PageToRaw(UnitCode::kNeg10Ma, 55000), 60036);
  EXPECT_EQ(PageToRaw(UnitCode::kDeciKelvin, -5), 2681);
  EXPECT_EQ(PageToRaw(UnitCode::k10Mv, 58009), 5800);  // truncated
}

// DecimalTextTenths keeps one fractional digit and drops the rest ("2.57" → 25), and accepts a
// bare leading or trailing point. Text that is no number yields 0, the same as "0". TenthsText
// always writes one digit after the point, and a 0 before it below one.
TEST(DecimalText, TakesOneDecimal) {
  const std::pair<const char*, int64_t> cases[] = {{"2.5", 25}, {"2.57", 25}, {"0.7", 7}, {"3", 30},
                                                   {"abc", 0},  {"", 0},      {".5", 5},  {"10.", 100}};
  for (const auto& [text, tenths] : cases) EXPECT_EQ(DecimalTextTenths(text), tenths) << text;
  EXPECT_EQ(TenthsText(25), "2.5");
  EXPECT_EQ(TenthsText(1), "0.1");
}

// IsDecimalText tells a real zero from text that is no number, which the tenths value alone
// cannot. Surrounding spaces pass; a comma, a unit suffix, a second point or a lone point do not.
TEST(DecimalText, WholeTextMustBeANumber) {
  const std::pair<const char*, bool> cases[] = {
      {"2.5", true},  {"2.57", true}, {" 3 ", true},   {".5", true},  {"10.", true},
      {"2,5", false}, {"abc", false}, {"2.5mR", false}, {"", false},   {"1.2.3", false}, {".", false}};
  for (const auto& [text, number] : cases) EXPECT_EQ(IsDecimalText(text), number) << text;
}

// The page shows "%0.1f" of raw * 0.1 with a point whatever the user's
// locale: a comma would come back through the decimal text rule as a tenth
// of the value.
TEST(DecimalText, ShownWithAPointInAnyLocale) {
  const std::pair<int64_t, const char*> cases[] = {{0, "0.0"}, {5, "0.5"}, {25, "2.5"}, {100, "10.0"},
                                                   {65535, "6553.5"}, {-15, "-1.5"}};
  // The locale of the other tests comes back however this one ends.
  struct RestoreLocale {
    // The old name is copied into a std::string at once, because the pointer setlocale returns may
    // be overwritten by the next setlocale call.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ~RestoreLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
  } restore;
  // Only a decimal-comma locale can show the fault; scripts/setup generates de_DE.UTF-8.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    // GTEST_SKIP leaves the test body, and restore's destructor still puts the old locale back.
    GTEST_SKIP() << "no decimal-comma locale is installed (de_DE.UTF-8 or fr_FR.UTF-8): run scripts/setup, which "
                    "generates de_DE.UTF-8";
  }
  // A locale that only reports success is not enough: without a real comma the loop below would
  // pass without trying the fault.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",") << "the locale set does not write a decimal comma";
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(TenthsText(raw), text) << raw;
    // Reading the shown text back must give the same raw value, for the largest word and for a
    // negative value alike.
    EXPECT_EQ(DecimalTextTenths(TenthsText(raw)), raw) << raw;
  }
}

// One fixed packed value, then the unpack must give back all three fields.
TEST(ManufactureDate, PacksAndUnpacks) {
  EXPECT_EQ(PackDate(2023, 3, 6), 11878);
  const PackedDate d = UnpackDate(11878);
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 6);
}

// The current thresholds scale with the second argument: at 25, 8 / 2.5 = 3.2 is listed as "3", so
// items drop their fraction.
TEST(ProtectionLists, TiThresholdsFollowTheSenseResistor) {
  const ProtectionLists at10 = BuildProtectionLists(kAfeTi, 10);
  EXPECT_EQ(at10.shortCircuit, (std::vector<std::string>{"22", "33", "44", "56", "67", "78", "89", "100"}));
  EXPECT_EQ(at10.oc2Delay.size(), 8u);
  EXPECT_EQ(at10.scDelay, (std::vector<std::string>{"70", "100", "200", "400"}));
  EXPECT_EQ(at10.dsgOc2.size(), 16u);
  EXPECT_EQ(BuildProtectionLists(kAfeTi, 25).dsgOc2[0], "3");  // 8 mV across 2.5 mOhm
  EXPECT_EQ(at10.ovpDelay, (std::vector<std::string>{"1", "2", "4", "8"}));
  EXPECT_EQ(at10.uvpDelay, (std::vector<std::string>{"1", "4", "8", "16"}));
}

TEST(ProtectionLists, OzLists) {
  const ProtectionLists l = BuildProtectionLists(kAfeOz3717, 10);
  EXPECT_EQ(l.oc2Delay, (std::vector<std::string>{"500", "1000", "1500", "2000", "2500"}));
  EXPECT_EQ(l.scDelay.front(), "62");
  EXPECT_EQ(l.scDelay.back(), "1000");
  EXPECT_EQ(l.shortCircuit.front(), "20");
  EXPECT_EQ(l.dsgOc2.front(), "5");
  EXPECT_EQ(l.dsgOc2.size(), 16u);
}

// With a zero resistor every list comes back empty on both chips, the delay lists included.
TEST(ProtectionLists, EmptyWithoutSenseResistor) {
  for (Afe afe : {kAfeTi, kAfeOz3717}) {
    const ProtectionLists l = BuildProtectionLists(afe, 0);
    EXPECT_TRUE(l.dsgOc2.empty() && l.oc2Delay.empty() && l.shortCircuit.empty() && l.scDelay.empty() &&
                l.ovpDelay.empty() && l.uvpDelay.empty());
  }
}

// Two fields share the value 3, so the fixed bytes cannot tell them apart; the round trip below
// checks all six indices. doubleOcSc shows only as bit 7 of the TI first byte and is not checked
// after decoding.
TEST(CodedBytes, LayoutPerChip) {
  CodedSelection s;
  s.dsgOc2 = 2;
  s.oc2Delay = 3;
  s.shortCircuit = 5;
  s.scDelay = 3;
  s.ovpDelay = 2;
  s.uvpDelay = 1;
  s.doubleOcSc = true;
  const CodedBytes ti = EncodeCoded(kAfeTi, s);
  EXPECT_EQ(ti.protect1, 0x80 | (3 << 3) | 5);
  EXPECT_EQ(ti.protect2, (3 << 4) | 2);
  EXPECT_EQ(ti.protect3, (1 << 6) | (2 << 4));
  const CodedBytes oz = EncodeCoded(kAfeOz3717, s);
  EXPECT_EQ(oz.protect1, (2 << 4) | 3);
  EXPECT_EQ(oz.protect2, (5 << 4) | 3);
  EXPECT_EQ(oz.protect3, (2 << 4) | 1);
  for (Afe afe : {kAfeTi, kAfeOz3717}) {
    const CodedSelection back = DecodeCoded(afe, EncodeCoded(afe, s));
    EXPECT_EQ(back.dsgOc2, 2);
    EXPECT_EQ(back.oc2Delay, 3);
    EXPECT_EQ(back.shortCircuit, 5);
    EXPECT_EQ(back.scDelay, 3);
    EXPECT_EQ(back.ovpDelay, 2);
    EXPECT_EQ(back.uvpDelay, 1);
  }
}

// Each register lands in its own slot. 0x3A is split, high byte into split[2][0] and low byte into
// split[2][1], and WireValue joins the two halves again.
TEST(ParameterSet, SlotsFollowTheRegisterOrder) {
  ParameterSet set;
  set.StoreWireValue(0x10, 1000);
  set.StoreWireValue(0x2C, 25);
  set.StoreWireValue(0x37, 2200);
  set.StoreWireValue(0x3A, 0x0507);
  set.StoreWireValue(0x86, 5);
  EXPECT_EQ(set.base[0], 1000u);
  EXPECT_EQ(set.config[0], 25u);
  EXPECT_EQ(set.hardCellUnderVoltage, 2200u);
  EXPECT_EQ(set.split[2][0], 5);
  EXPECT_EQ(set.split[2][1], 7);
  EXPECT_EQ(set.extra[38], 5u);
  EXPECT_EQ(set.WireValue(0x3A), 0x0507);
  // 300 & 0xFF = 44, so the high byte sent is 44.
  set.split[2][0] = 300;  // a half beyond a byte goes out as its low byte
  EXPECT_EQ(set.WireValue(0x3A), (44 << 8) | 7);
}

TEST(RegisterMap, CoversEveryRegisterOnce) {
  int words = 0, halves = 0, texts = 0;
  for (const auto& f : RegisterMap()) {
    if (f.half == RegisterHalf::kWord) ++words;
    if (f.half == RegisterHalf::kHigh || f.half == RegisterHalf::kLow) ++halves;
    if (f.half == RegisterHalf::kText) ++texts;
    // Each field's key must find that same entry, so no two fields share a key.
    EXPECT_EQ(FindFieldByKey(f.fileKey), &f);
  }
  EXPECT_EQ(words, 40 + 39);  // 0x10..0x37, 0x60..0x86
  EXPECT_EQ(halves, 16);
  EXPECT_EQ(texts, 3);
}

}  // namespace
}  // namespace mt
