/*
 * Tests ParameterPage in both directions. CollectParameters checks the page texts, converts them
 * to board units in a ParameterSet, and returns a CollectResult with ok, a rule number, the field
 * key and a message in the chosen language. ShowParameters fills the page back from a set.
 * ValidPage gives a page that passes every rule, so each test changes only the fields it examines.
 * Parameterized suites cover the numbered cross-field rules, values a register cannot hold, and
 * decimal typing slips; the other tests cover protection lists, whose items follow the sense
 * resistor and the chip, and StorableRange.
 */
#include <gtest/gtest.h>

#include "core/parameters/parameter_page.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

constexpr Language kEn = kLangEnglish;

// A page that passes every rule: the defaults, a device name and a fixed date.
ParameterPage ValidPage(Afe afe = kAfeOz3717) {
  // OZ3717 is the default chip; tests that need TI pass it in.
  ParameterPage page(afe);
  page.SetText("DeviceName", "PACK-15S");
  page.SetText(kYearKey, "2023");
  page.SetText(kMonthKey, "3");
  page.SetText(kDayKey, "6");
  return page;
}

// Page texts applied in order, then the expected rule number, where 0 means the page must be
// accepted.
struct RuleCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> values;
  int rule;  // 0: accepted
};

class ValidationRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(ValidationRuleTest, FiresWithItsMessage) {
  const auto& c = GetParam();
  ParameterPage page = ValidPage();
  // SetText returns false for a key the page does not have, which would make the case meaningless.
  for (const auto& [key, value] : c.values) ASSERT_TRUE(page.SetText(key, value)) << key;
  ParameterSet set;
  const CollectResult r = page.CollectParameters(set, kEn);
  if (c.rule == 0) {
    EXPECT_TRUE(r.ok) << r.message;
    return;
  }
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.rule, c.rule) << r.message;
  // The message is exactly the catalogue entry for the rule: rule 4 gives "param.rule.4".
  EXPECT_EQ(r.message, Tr("param.rule." + std::to_string(c.rule), kEn));
}

// The boundary pairs fix each limit. A release exactly 100 below the over voltage passes, while 99
// below, equal or above fails rule 4. A release below its own range fails rule 5 instead. 120000
// is accepted where 150001 fails. When rules 1 and 13 both fail, rule 1 is reported.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidationRuleTest,
    testing::Values(
        RuleCase{"DefaultsWithDeviceNamePass", {}, 0},
        RuleCase{"EmptyDeviceName", {{"DeviceName", ""}}, 1},
        RuleCase{"Year1999", {{kYearKey, "1999"}}, 2},
        RuleCase{"CellOverVoltageBelowRange", {{"CellOverVoltage", "2999"}, {"CellOVRelease", "2800"}}, 3},
        RuleCase{"CellOverVoltageAboveRange", {{"CellOverVoltage", "4501"}}, 3},
        RuleCase{"ReleaseExactly100Below", {{"CellOverVoltage", "4250"}, {"CellOVRelease", "4150"}}, 0},
        RuleCase{"Release99Below", {{"CellOverVoltage", "4250"}, {"CellOVRelease", "4151"}}, 4},
        RuleCase{"ReleaseEqual", {{"CellOverVoltage", "4250"}, {"CellOVRelease", "4250"}}, 4},
        RuleCase{"ReleaseAbove", {{"CellOverVoltage", "4250"}, {"CellOVRelease", "4300"}}, 4},
        RuleCase{"ReleaseBelowRange", {{"CellOverVoltage", "3050"}, {"CellOVRelease", "2900"}}, 5},
        RuleCase{"CellUnderVoltage", {{"CellUnderVoltage", "1499"}}, 6},
        RuleCase{"CellUnderVoltageRelease", {{"CellUVRelease", "3701"}}, 7},
        RuleCase{"PackUnderVoltage120000Accepted", {{"PackUnderVoltage", "120000"}}, 0},
        RuleCase{"PackUnderVoltage150001", {{"PackUnderVoltage", "150001"}}, 8},
        RuleCase{"PackUnderVoltageRelease", {{"PackUVRelease", "4999"}}, 9},
        RuleCase{"PackOverVoltage", {{"PackOverVoltage", "9999"}}, 10},
        RuleCase{"PackOverVoltageRelease", {{"PackOVRelease", "150001"}}, 11},
        RuleCase{"HardwareOverVoltage", {{"HardCellOverVoltage", "4601"}}, 12},
        RuleCase{"HardwareUnderVoltage", {{"HardCellUnderVoltage", "1599"}}, 13},
        RuleCase{"FirstFailingRuleWins", {{"DeviceName", ""}, {"HardCellUnderVoltage", "1599"}}, 1}),
    [](const auto& row) { return std::string(row.param.name); });

// The same rule gives a two-line message, split by "\n", in each of the three languages.
TEST(ValidationMessages, ThreeLanguages) {
  ParameterPage page = ValidPage();
  page.SetText("DeviceName", "");
  ParameterSet set;
  EXPECT_EQ(page.CollectParameters(set, kLangSimplified).message, "设备名称不能为空\n请检查后重试。");
  EXPECT_EQ(page.CollectParameters(set, kLangTraditional).message, "設備名稱不能為空\n請檢查後重試。");
  EXPECT_EQ(page.CollectParameters(set, kEn).message,
            "The device name must not be empty.\nPlease check it and try again.");
}

// The date is not checked against the calendar, so 31 February passes. It is packed as (year -
// 2000) * 512 + month * 32 + day: 23 * 512 + 64 + 31 = 11871.
TEST(CollectParameters, DateWithoutCalendarCheck) {
  ParameterPage page = ValidPage();
  page.SetText(kMonthKey, "2");
  page.SetText(kDayKey, "31");
  ParameterSet set;
  ASSERT_TRUE(page.CollectParameters(set, kEn).ok);
  EXPECT_EQ(*set.Word(0x15), 23u * 512 + 2 * 32 + 31);
}

// A month out of range is reported as a field error naming the month key, not as a numbered rule.
TEST(CollectParameters, DayAndMonthOutOfRangeNameTheField) {
  ParameterPage page = ValidPage();
  page.SetText(kMonthKey, "13");
  ParameterSet set;
  const CollectResult r = page.CollectParameters(set, kEn);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.field, kMonthKey);
  EXPECT_NE(r.message.find("between 1 and 12"), std::string::npos);
}

// A 40-character name is cut to 31, and the first byte of the stored name holds that length.
TEST(CollectParameters, TextsAreCutTo31Characters) {
  ParameterPage page = ValidPage();
  page.SetText("DeviceName", std::string(40, 'D'));
  ParameterSet set;
  ASSERT_TRUE(page.CollectParameters(set, kEn).ok);
  EXPECT_EQ(set.Text(TextRegister::kDeviceName), std::string(31, 'D'));
  EXPECT_EQ(set.deviceName[0], 31);
}

// Values are converted to board units. A negative temperature becomes an unsigned raw value. An
// alarm SOC of 150 passes because alarms have no rule. Lists store item indices or item values,
// and the function word stores only the SC_LOAD bit by default.
TEST(CollectParameters, FillsRecordInBoardUnits) {
  ParameterPage page = ValidPage();
  page.SetText("Alarm_DSGOC", "55000");
  page.SetText("Alarm_CHGOT", "-5");
  page.SetText("Alarm_SOC", "150");  // no rule on alarm values
  page.SetText("PackOverVoltage", "58009");
  ParameterSet set;
  ASSERT_TRUE(page.CollectParameters(set, kEn).ok);
  EXPECT_EQ(*set.Word(0x73), 60036u);
  EXPECT_EQ(*set.Word(0x75), 2681u);
  EXPECT_EQ(*set.Word(0x85), 150u);
  EXPECT_EQ(*set.Word(0x20), 5800u);
  EXPECT_EQ(*set.Word(0x14), 1u);   // "0.1" %
  EXPECT_EQ(*set.Word(0x2C), 25u);  // "2.5" mOhm
  EXPECT_EQ(*set.Word(0x2F), 15u);  // item 12 of "3".."30"
  EXPECT_EQ(*set.Word(0x2D), 1u << 1);  // SC_LOAD
  EXPECT_EQ(*set.Word(0x2E), 0u);
  EXPECT_EQ(*set.Half(0x39, false), 2);
  // OZ3717 defaults: 1083 index 2, 1084 index 3, 1085 index 5, 1086 index 3, 1090 and 1091 index 2.
  EXPECT_EQ(*set.Half(0x38, true), (2 << 4) | 3);
  // Each nibble of a half register holds one list index.
  EXPECT_EQ(*set.Half(0x38, false), (5 << 4) | 3);
  EXPECT_EQ(*set.Half(0x39, true), (2 << 4) | 2);
}

// Collect, show on a fresh page and collect again must give equal sets on both chips. The double
// OC/SC checkbox is set only on TI, and a negative temperature text comes back unchanged.
TEST(ShowParameters, RoundTripsThroughThePage) {
  for (Afe afe : {kAfeTi, kAfeOz3717}) {
    ParameterPage page = ValidPage(afe);
    page.SetChecked(kDoubleOcScText, afe == kAfeTi);
    page.SetText("BarCode", "BC-1");
    page.SetText("ChgLowTemp", "-7");
    ParameterSet first;
    ASSERT_TRUE(page.CollectParameters(first, kEn).ok);
    ParameterPage other(afe);
    other.ShowParameters(first);
    ParameterSet second;
    ASSERT_TRUE(other.CollectParameters(second, kEn).ok);
    EXPECT_EQ(first, second) << "afe " << AfeIndex(afe);
    EXPECT_EQ(other.Text("ChgLowTemp"), "-7");
  }
}

// Raw zeros are shown through the conversions, so a temperature shows as -273. A raw cell count of
// 0 matches no item, so nothing is selected. A zero sense resistor leaves the short-circuit list
// empty.
TEST(ShowParameters, AllZeroSetShowsConvertedZeros) {
  ParameterPage page;
  page.ShowParameters(ParameterSet{});
  EXPECT_EQ(page.Text("ChgLowTemp"), "-273");
  EXPECT_EQ(page.Text("OverDisCurrent"), "655360");
  EXPECT_EQ(page.Text("SenseResistor"), "0.0");
  EXPECT_EQ(page.Selection(PageList::kCellCount), -1);
  EXPECT_TRUE(page.Items(PageList::kShortCircuit).empty());
}

// A raw cell count below the list selects nothing, so the next collection fails and names PackNum.
TEST(ShowParameters, CellCountBelowTheListSelectsNothingAndCollectionFails) {
  ParameterPage page = ValidPage();
  ParameterSet set;
  ASSERT_TRUE(page.CollectParameters(set, kEn).ok);
  *set.Word(0x2F) = 2;
  page.ShowParameters(set);
  EXPECT_EQ(page.Selection(PageList::kCellCount), -1);
  const CollectResult r = page.CollectParameters(set, kEn);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.field, "PackNum");
}

// A new sense resistor recomputes the item texts but keeps the selected index 5.
TEST(ProtectionListsOnThePage, SenseResistorChangeKeepsTheIndex) {
  ParameterPage page = ValidPage(kAfeTi);
  page.Select(PageList::kShortCircuit, 5);
  page.SetText("SenseResistor", "1.0");
  EXPECT_EQ(page.Items(PageList::kShortCircuit),
            (std::vector<std::string>{"22", "33", "44", "56", "67", "78", "89", "100"}));
  EXPECT_EQ(page.Selection(PageList::kShortCircuit), 5);
}

// On OZ3717 the OC2 delay list has five items, so index 6 no longer exists and the selection is
// cleared to -1. The SC delay index 2 still exists and is kept.
TEST(ProtectionListsOnThePage, ChipChangeShrinksTheDelayList) {
  ParameterPage page = ValidPage(kAfeTi);
  page.Select(PageList::kOc2Delay, 6);
  page.Select(PageList::kScDelay, 2);
  page.SetAfe(kAfeOz3717);
  EXPECT_EQ(page.Items(PageList::kOc2Delay).size(), 5u);
  EXPECT_EQ(page.Selection(PageList::kOc2Delay), -1);
  EXPECT_EQ(page.Selection(PageList::kScDelay), 2);
}

// The page is first shown a set with a raw sense resistor of 0, so its lists are already empty.
// Typing "0" or "abc" then fails on the empty DSGOCP2 list, not with the sense_zero message used
// while the lists still hold items.
TEST(ProtectionListsOnThePage, SenseResistorZeroOrNotANumberLeavesNothingToCollect) {
  for (const char* text : {"0", "abc"}) {
    ParameterPage page = ValidPage();
    page.ShowParameters([&] {
      ParameterSet s;
      EXPECT_TRUE(ValidPage().CollectParameters(s, kEn).ok);
      *s.Word(0x2C) = 0;
      return s;
    }());
    page.SetText("SenseResistor", text);
    EXPECT_EQ(page.SenseResistorTenths(), 0) << text;
    EXPECT_TRUE(page.Items(PageList::kDsgOc2).empty()) << text;
    ParameterSet set;
    const CollectResult r = page.CollectParameters(set, kEn);
    ASSERT_FALSE(r.ok) << text;
    EXPECT_EQ(r.field, "DSGOCP2") << text;
    EXPECT_NE(r.message.find("nothing is selected"), std::string::npos);
  }
}

struct RefusalCase {
  const char* name;
  const char* key;
  const char* value;
};

class NotStorableTest : public testing::TestWithParam<RefusalCase> {};

// Values the register cannot carry are refused with the field named, never
// written modulo 256 or 65536.
TEST_P(NotStorableTest, RefusedNamingTheField) {
  // Each case changes one value on a valid page. Collection must fail naming that key, with the
  // key in parentheses in the English message. The other two languages must also contain the key,
  // and their texts must differ from the English one.
  const auto& c = GetParam();
  ParameterPage page = ValidPage();
  ASSERT_TRUE(page.SetText(c.key, c.value));
  ParameterSet set;
  const CollectResult r = page.CollectParameters(set, kEn);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.field, c.key);
  EXPECT_NE(r.message.find(std::string("(") + c.key + ")"), std::string::npos) << r.message;
  for (Language lang : {kLangSimplified, kLangTraditional}) {
    const CollectResult other = page.CollectParameters(set, lang);
    EXPECT_NE(other.message.find(c.key), std::string::npos);
    EXPECT_NE(other.message, r.message);
  }
}

// Each case exceeds what its register can hold: more than 8 or 16 bits, a negative value in an
// unsigned field, a current below 10, or a temperature below absolute zero.
INSTANTIATE_TEST_SUITE_P(
    Mends, NotStorableTest,
    testing::Values(RefusalCase{"DelayAbove255InASplitRegister", "CellOVDelay", "300"},
                    RefusalCase{"CapacityBeyond16Bits", "DesignCapacity", "700000"},
                    RefusalCase{"MillivoltsBeyond16Bits", "BalanceWindow", "65536"},
                    RefusalCase{"NegativeDelayOfSignedField", "AIROT_T", "-1"},
                    RefusalCase{"DischargeCurrentBelow10mA", "OverDisCurrent", "5"},
                    RefusalCase{"TemperatureBeyondRegister", "AIROT", "7000"},
                    RefusalCase{"NegativeSelfDischargeRate", "DischargingRate", "-1.5"},
                    RefusalCase{"AlarmBeyond16Bits", "Alarm_cell_ov", "70000"},
                    RefusalCase{"NegativeAlarmTemperatureBelowAbsoluteZero", "Alarm_AIRUT", "-300"}),
    [](const auto& row) { return std::string(row.param.name); });

// One decimal text: the expected catalogue message, or the raw value stored when the text is
// accepted.
struct DecimalSlipCase {
  const char* name;
  const char* key;
  const char* value;
  const char* messageKey;  // nullptr: accepted
  uint32_t raw;            // stored when accepted
};

class DecimalSlipTest : public testing::TestWithParam<DecimalSlipCase> {};

// The decimal text rule reads "2,5" as 2 and "0,1" as 0: a typing slip in the
// sense resistor would scale every current the board measures. Such texts,
// and a sense resistor of 0 while the lists still hold their items, are
// refused; what the rule itself allows ("2.57", blanks) still goes through.
TEST_P(DecimalSlipTest, RefusedOrStoredByTheRule) {
  // An accepted text is checked at its register, found with FindFieldByKey. A refused text must
  // match the catalogue message with "{field}", which is 7 characters long, replaced by the field
  // name.
  const auto& c = GetParam();
  ParameterPage page = ValidPage();
  ASSERT_TRUE(page.SetText(c.key, c.value));
  ParameterSet set;
  const CollectResult r = page.CollectParameters(set, kEn);
  if (!c.messageKey) {
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(*set.Word(FindFieldByKey(c.key)->reg), c.raw);
    return;
  }
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.field, c.key);
  std::string expected = std::string(Tr(c.messageKey, kEn));
  expected.replace(expected.find("{field}"), 7, ParameterPage::FieldName(c.key, kEn));
  EXPECT_EQ(r.message, expected);
  EXPECT_NE(page.CollectParameters(set, kLangSimplified).message, r.message);
}

// Texts are stored in tenths: "2.57" is cut to 25, and " 3 " gives 30.
INSTANTIATE_TEST_SUITE_P(
    Mends, DecimalSlipTest,
    testing::Values(
        DecimalSlipCase{"SenseResistorWithComma", "SenseResistor", "2,5", "param.field.not_decimal", 0},
        DecimalSlipCase{"SenseResistorWithUnit", "SenseResistor", "2.5mR", "param.field.not_decimal", 0},
        DecimalSlipCase{"RateWithComma", "DischargingRate", "0,1", "param.field.not_decimal", 0},
        DecimalSlipCase{"SenseResistorTypedZero", "SenseResistor", "0", "param.field.sense_zero", 0},
        DecimalSlipCase{"SenseResistorTypedZeroPointZero", "SenseResistor", "0.0", "param.field.sense_zero",
                        0},
        DecimalSlipCase{"SecondDecimalIsCut", "SenseResistor", "2.57", nullptr, 25},
        DecimalSlipCase{"BlanksAround", "DischargingRate", " 3 ", nullptr, 30}),
    [](const auto& row) { return std::string(row.param.name); });

// The ranges follow each register. An unsigned temperature starts at 0 and a signed one at -273. A
// field in a split half register stops at 255. Currents and voltages are limited by the 16-bit raw
// value. The out-of-range message quotes the range as "(min~max".
TEST(StorableRange, UnsignedTemperatureTakesNoMinusSign) {
  const struct {
    const char* key;
    int64_t min, max;
  } cases[] = {{"ChgOverTemp", 0, 6280},
               {"ChgLowTemp", -273, 6280},
               {"CellOVDelay", 0, 255},
               {"OverDisCurrent", 10, 655369},
               {"PackOverVoltage", 0, 655359}};
  for (const auto& c : cases) {
    const PageRange range = StorableRange(*FindFieldByKey(c.key));
    EXPECT_EQ(range.min, c.min) << c.key;
    EXPECT_EQ(range.max, c.max) << c.key;
  }
  ParameterPage page = ValidPage();
  page.SetText("ChgOverTemp", "7000");
  ParameterSet set;
  EXPECT_NE(page.CollectParameters(set, kEn).message.find("(0~6280"), std::string::npos);
}

// Texts that are not numbers of the field's type are refused as field errors with rule 0. These
// include a minus sign on an unsigned delay, trailing letters, and an empty text.
TEST(FieldMessages, NotANumberOfItsType) {
  const std::pair<const char*, const char*> cases[] = {
      {"CellOVDelay", "-1"}, {"DesignCapacity", "12a"}, {"ChgLowTemp", "x"}, {"Alarm_CHGOT", ""}};
  for (const auto& [key, value] : cases) {
    ParameterPage page = ValidPage();
    page.SetText(key, value);
    ParameterSet set;
    const CollectResult r = page.CollectParameters(set, kEn);
    ASSERT_FALSE(r.ok) << key;
    EXPECT_EQ(r.field, key);
    EXPECT_EQ(r.rule, 0);
  }
}

}  // namespace
}  // namespace mt
