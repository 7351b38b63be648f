// Rules every front end calls instead of keeping its own copy: the display
// width of a text, the "file loaded completely" rule, values a parameter
// field cannot hold exactly, and verify after write.
#include <gtest/gtest.h>

#include "core/parameters/page_fields.h"
#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_verify.h"
#include "core/text/display_width.h"
#include "core/text/text_triple.h"
#include "sim/parameter_module.h"

namespace mt {
namespace {

// Wide (East Asian) characters count two columns and combining marks none. For example, "80%容量电压"
// is 3 ASCII columns plus 4 Han characters at 2 each, giving 11.
TEST(DisplayWidth, WideCharactersTakeTwoColumns) {
  struct Case {
    const char* name;
    const char* text;
    size_t width;
  };
  const Case cases[] = {
      {"ASCII", "CellOVDelay", 11},
      {"Simplified Chinese", "单体过压", 8},
      {"Traditional Chinese", "單體過壓", 8},
      {"full-width punctuation", "（！）", 6},
      {"ideographic space", "\u3000", 2},
      {"degree sign is narrow", "°C", 2},
      {"two-byte Latin is narrow", "é", 1},
      {"combining accent takes none", "e\u0301", 1},
      {"Hangul", "한", 2},
      {"mixed", "80%容量电压", 11},
      {"a cut sequence counts its byte", "\xE5\x8D", 2},
      {"empty", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.name;
  // "单体" is 4 columns, so padding to 6 adds two spaces. Text already wider than the target comes
  // back unchanged.
  EXPECT_EQ(PadToWidth("单体", 6), "单体  ");
  EXPECT_EQ(PadToWidth("too wide", 3), "too wide");
}

TEST(IncompleteKeys, MissingUnreadableAndRepeatedUnlessGiven) {
  FileReport report;
  // One report with keys in each of the missing, unreadable, repeated and unknown lists, shared by
  // all the cases below.
  report.missing = {"OverChargeCurrent", "HardDsgOverCurrent"};
  report.unreadable = {"CellOVDelay"};
  report.repeated = {"DesignCapacity"};
  report.unknown = {"NoSuchKey"};
  struct Case {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing given: every key in file order, unknown lines not counted", {},
       {"DesignCapacity", "OverChargeCurrent", "HardDsgOverCurrent", "CellOVDelay"}},
      {"a list of the same byte does not count for the byte", {"DSGOCP2", "DesignCapacity", "CellOVDelay"},
       {"OverChargeCurrent", "HardDsgOverCurrent"}},
      {"all given", {"DesignCapacity", "OverChargeCurrent", "HardDsgOverCurrent", "CellOVDelay"}, {}},
  };
  // Only keys named exactly are dropped from the list: giving "DSGOCP2" leaves
  // "HardDsgOverCurrent" in the result.
  for (const Case& c : cases) EXPECT_EQ(IncompleteKeys(report, c.given), c.expected) << c.name;
  EXPECT_FALSE(LoadedCompletely(report));
  // The full report above is incomplete, while a report holding nothing but "NoSuchKey" still
  // counts as loaded completely.
  EXPECT_TRUE(LoadedCompletely(FileReport{{}, {"NoSuchKey"}, {}, {}}));
  // The message must name both the file and the key that was not given.
  const std::string message = IncompleteFileMessage("m2.fig", {"HardDsgOverCurrent"}, kLangEnglish);
  EXPECT_NE(message.find("m2.fig"), std::string::npos) << message;
  EXPECT_NE(message.find("HardDsgOverCurrent"), std::string::npos) << message;
}

TEST(ApplyRawFileValue, OnlyRegistersWithoutAPageFieldAndWithinTheirByte) {
  ParameterSet set;
  // A false result means the value was taken; a true result marks a refusal, as the cases below
  // show.
  EXPECT_FALSE(ApplyRawFileValue(set, "HardDsgOverCurrent", "37"));
  EXPECT_EQ(*set.Half(0x38, false), 37);
  // 256 and -1 both fall outside one byte, and a key that has a page field is refused here.
  EXPECT_TRUE(ApplyRawFileValue(set, "HardDsgOverCurrent", "256"));
  EXPECT_TRUE(ApplyRawFileValue(set, "HardTime", "-1"));
  EXPECT_TRUE(ApplyRawFileValue(set, "CellOverVoltage", "4200")) << "a page field takes page units instead";
  // NtcConfig goes through the raw path, while DSGOCP2 does not.
  EXPECT_TRUE(IsRawFileKey("NtcConfig"));
  EXPECT_FALSE(IsRawFileKey("DSGOCP2"));
}

TEST(CheckExactValue, RefusesWhatTheBoardWouldNotKeep) {
  struct Case {
    const char* name;
    const char* key;
    std::string value;
    bool refused;
  };
  const Case cases[] = {
      {"31 characters fit", "DeviceName", std::string(31, 'x'), false},
      {"32 characters are cut", "BarCode", std::string(32, 'x'), true},
      {"one decimal", "DischargingRate", "0.2", false},
      {"a second decimal", "DischargingRate", "0.25", true},
      {"a trailing zero decimal", "SenseResistor", "2.50", false},
      {"whole number", "SenseResistor", "3", false},
      {"not a number is for the page's rule", "SenseResistor", "abc", false},
      {"10 mV steps", "PackOverVoltage", "58000", false},
      {"between 10 mV steps", "PackOverVoltage", "58005", true},
      {"between 10 mAh steps", "DesignCapacity", "10001", true},
      {"between 10 mA steps", "OverDisCurrent", "10005", true},
      {"1 mV register", "CellOverVoltage", "4253", false},
  };
  for (const Case& c : cases) {
    const auto refusal = CheckExactValue(c.key, c.value, kLangEnglish);
    // No value means the board keeps the input as given. "abc" is not refused here because it is
    // left to the page's own rule.
    EXPECT_EQ(refusal.has_value(), c.refused) << c.name << (refusal ? ": " + *refusal : "");
    if (refusal) {
      // rfind(key, 0) == 0 is a starts-with test: every refusal begins with the key it refuses.
      EXPECT_EQ(refusal->rfind(c.key, 0), 0u) << c.name << ": names the key: " << *refusal;
    }
  }
  // The full English text is pinned: 0.25 would be stored as 0.2, and the two storable neighbours
  // 0.2 and 0.3 are offered.
  EXPECT_EQ(*CheckExactValue("DischargingRate", "0.25", kLangEnglish),
            "DischargingRate: the board keeps one decimal; 0.25 would be stored as 0.2. Give 0.2 or 0.3.");
}

TEST(ApplyPageValue, SwitchesAndDatesAsTheBoardHoldsThem) {
  struct Case {
    const char* name;
    const char* key;
    const char* value;
    bool refused;
  };
  const Case cases[] = {
      {"switch on", "KEY_DFET", "1", false},     {"switch off", "KEY_DFET", "0", false},
      {"switch as a word", "KEY_DFET", "on", true}, {"switch as true", "RTC", "true", true},
      {"a leap day", "ManufactureDate", "2024-02-29", false},
      {"no leap day", "ManufactureDate", "2023-02-29", true},
      {"month 13", "ManufactureDate", "2024-13-01", true},
      {"day 40", "ManufactureDate", "2024-01-40", true},
      {"before 2000", "ManufactureDate", "1999-12-31", true},
      {"the last year the register holds", "ManufactureDate", "2127-12-31", false},
      {"not a date", "ManufactureDate", "yesterday", true},
  };
  for (const Case& c : cases) {
    // A fresh page for each case, so a value applied in one case cannot affect the next.
    ParameterPage page(kAfeOz3717);
    const auto error = ApplyPageValue(page, c.key, c.value, kLangEnglish);
    EXPECT_EQ(error.has_value(), c.refused) << c.name << (error ? ": " + *error : "");
    if (error) {
      EXPECT_EQ(error->rfind(c.key, 0), 0u) << c.name << ": " << *error;
      // The refusal names only the key the caller gave, never "ManufactureDay".
      EXPECT_EQ(error->find("ManufactureDay"), std::string::npos) << c.name << ": " << *error;
    }
  }
}

TEST(VerifyWrittenSet, NamesFieldsAndRegistersTheBoardDidNotTake) {
  const ParameterSet written = sim::DefaultBoardParameters(kAfeOz3717);
  // A set compared with itself must come back clean.
  EXPECT_TRUE(VerifyWrittenSet(written, written, kAfeOz3717, kLangEnglish).Clean());

  // Each scenario starts from a fresh copy of the written set, so only one register differs from
  // it.
  ParameterSet back = written;
  *back.Word(0x24) = 4200;  // the cell overvoltage clamped
  const auto clamped = VerifyWrittenSet(written, back, kAfeOz3717, kLangEnglish);
  ASSERT_EQ(clamped.notTaken.size(), 1u);
  EXPECT_EQ(clamped.notTaken[0].before.key, "CellOverVoltage");
  EXPECT_EQ(clamped.notTaken[0].after.value, "4200");
  // A clamped value shows up twice: as a field with its before and after values, and as its
  // register in hex.
  EXPECT_EQ(clamped.registers, std::vector<std::string>{"0x24"});

  back = written;
  *back.Word(0x2E) = 1;  // a register the page does not show
  const auto hidden = VerifyWrittenSet(written, back, kAfeOz3717, kLangEnglish);
  // A register no page field shows gives no field entry, but is still listed among the registers
  // that differ.
  EXPECT_TRUE(hidden.notTaken.empty());
  EXPECT_EQ(hidden.registers, std::vector<std::string>{"0x2E"});
}

}  // namespace
}  // namespace mt
