// The page's fields as rows (listing, diff) and KEY=VALUE edits of lists.
#include <gtest/gtest.h>

#include "core/parameters/page_fields.h"
#include "core/text/text_triple.h"

namespace mt {
namespace {

// Returns the first row whose key matches. When no row matches, it records a non-fatal failure and
// returns a static default row, so the caller can still read fields from it and the test goes on
// to its remaining checks.
const PageRow& Row(const std::vector<PageRow>& rows, const std::string& key) {
  for (const auto& r : rows) {
    if (r.key == key) return r;
  }
  static const PageRow none;
  ADD_FAILURE() << "no row " << key;
  return none;
}

// With a 5 mOhm shunt the TI list 1083 shows 11 mV and 14 mV both as 2 A:
// two thresholds, one text. A diff that compared texts would call them equal.
TEST(DiffRows, SameTextOtherItemIsADifference) {
  // Both pages use the same chip and the same sense resistor, so their DSGOCP2 lists are identical
  // and only the selection can differ.
  ParameterPage board(kAfeTi), file(kAfeTi);
  for (ParameterPage* p : {&board, &file}) p->SetText("SenseResistor", "5.0");
  // Precondition: items 1 and 2 really share a text. If the list data changes, the test stops here
  // instead of passing for the wrong reason.
  ASSERT_EQ(board.Items(PageList::kDsgOc2)[1], board.Items(PageList::kDsgOc2)[2]);
  board.Select(PageList::kDsgOc2, 1);
  file.Select(PageList::kDsgOc2, 2);
  const auto diffs = DiffRows(DescribePage(board, kLangEnglish), DescribePage(file, kLangEnglish));
  // The two rows have equal texts, so this single difference can only come from the item indices 1
  // and 2.
  ASSERT_EQ(diffs.size(), 1u);
  EXPECT_EQ(diffs[0].before.key, "DSGOCP2");
  EXPECT_EQ(diffs[0].before.index, 1);
  EXPECT_EQ(diffs[0].after.index, 2);
  // The after row is flagged ambiguous because another item of its list shows the same text.
  EXPECT_TRUE(diffs[0].after.ambiguous);
}

// One DSGOCP2 edit: the sense resistor text set before the edit, the KEY=VALUE value, and the
// expected outcome.
struct ListEditCase {
  const char* name;
  const char* sense;
  const char* value;
  int index;            // selected afterwards (-1: refused)
  const char* message;  // part of the refusal
};

class ListEditTest : public testing::TestWithParam<ListEditCase> {};

// Item 0 is selected before the edit, so a refused edit is proved by the selection still being 0.
TEST_P(ListEditTest, SelectsOrRefuses) {
  const auto& c = GetParam();
  ParameterPage page(kAfeTi);
  page.SetText("SenseResistor", c.sense);
  page.Select(PageList::kDsgOc2, 0);
  const auto error = ApplyPageValue(page, "DSGOCP2", c.value);
  if (c.index < 0) {
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.message), std::string::npos) << *error;
    EXPECT_EQ(page.Selection(PageList::kDsgOc2), 0);
  } else {
    // gtest evaluates the streamed message only when the expectation fails, which is when error
    // holds a value, so dereferencing it there is allowed.
    EXPECT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(page.Selection(PageList::kDsgOc2), c.index);
  }
}

// With 2.5 the text "10" names item 6 alone, and surrounding blanks are trimmed. With 5.0 the text
// "2" is shown by items 1 and 2, so it is refused and both are listed. "#n" selects by index in
// the range #0 to #15. The case name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListEditTest,
    testing::Values(ListEditCase{"ByUniqueText", "2.5", "10", 6, ""},
                    ListEditCase{"ByTextWithBlanks", "2.5", " 10 ", 6, ""},
                    ListEditCase{"TextShownByTwoItemsIsRefused", "5.0", "2", -1, "#1, #2"},
                    ListEditCase{"ByIndex", "5.0", "#2", 2, ""},
                    ListEditCase{"IndexBeyondTheList", "5.0", "#16", -1, "#0 to #15"},
                    ListEditCase{"IndexNotANumber", "5.0", "#x", -1, "no item index"},
                    ListEditCase{"TextNotInTheList", "2.5", "9", -1, "is not one of"}),
    [](const auto& row) { return std::string(row.param.name); });

// A row's kind follows its current text: the default sense resistor reads as a decimal, but "0,1"
// does not, so that row becomes text.
TEST(DescribePage, DecimalTextsAreNumbersUnlessTheyDoNotRead) {
  ParameterPage page;
  auto rows = DescribePage(page, kLangEnglish);
  EXPECT_EQ(Row(rows, "SenseResistor").kind, RowKind::kDecimal);
  EXPECT_EQ(Row(rows, "DeviceName").kind, RowKind::kText);
  page.SetText("DischargingRate", "0,1");
  rows = DescribePage(page, kLangEnglish);
  EXPECT_EQ(Row(rows, "DischargingRate").kind, RowKind::kText);
}


// A file line that did not load marks the page fields it carries: which
// lists a coded byte holds depends on the chip.
TEST(PageKeysOfFileKey, FollowTheChipsLayout) {
  // One lookup case: a file key on a given chip and the page keys expected back, in order.
  struct Case {
    const char* name;
    Afe afe;
    const char* fileKey;
    std::vector<std::string> keys;
  };
  // The page keys returned for BatteryConfig, in the exact order the function gives them.
  const std::vector<std::string> functionBits = {"KEY_DFET", "SC_LOAD", "BAL_EN", "CHG_BAL", "LED_EN",  "LED_NUM",
                                                 "RTC",      "NO_LIMIT", "CHG_EN", "CHG_HOT", "BUZZER"};
  // The same file key maps to different page keys on TI and OZ3717. A key with no page field, or
  // an unknown key, maps to an empty vector.
  const Case cases[] = {
      {"TI 0x38 high: short circuit, its delay and 2*OC&&SC", kAfeTi, "HardChgOverCurrent",
       {"SCtDelay", "ShortCircuit", kDoubleOcScText}},
      {"OZ3717 0x38 high: second discharge level and its delay", kAfeOz3717, "HardChgOverCurrent",
       {"DSGOCP2", "OCP2Delay"}},
      {"TI 0x38 low", kAfeTi, "HardDsgOverCurrent", {"OCP2Delay", "DSGOCP2"}},
      {"OZ3717 0x38 low", kAfeOz3717, "HardDsgOverCurrent", {"ShortCircuit", "SCtDelay"}},
      {"TI 0x39 high", kAfeTi, "HardTime", {"UVPdelay", "OVPdelay"}},
      {"OZ3717 0x39 high", kAfeOz3717, "HardTime", {"OVPdelay", "UVPdelay"}},
      {"0x39 low is its own list", kAfeTi, "SCReleaseTime", {"SCReleaseTime"}},
      {"the cell count is a list", kAfeOz3717, "PackNum", {"PackNum"}},
      {"an edit", kAfeTi, "CellOVRelease", {"CellOVRelease"}},
      {"the date is three edits", kAfeTi, "ManufactureDate", {kYearKey, kMonthKey, kDayKey}},
      {"the function word is eleven switches", kAfeOz3717, "BatteryConfig", functionBits},
      {"NtcConfig has no field", kAfeTi, "NtcConfig", {}},
      {"an unknown key", kAfeTi, "NoSuchKey", {}},
  };
  // Vector equality, so order and count both matter; the case name identifies which case failed.
  for (const Case& c : cases) EXPECT_EQ(PageKeysOfFileKey(c.fileKey, c.afe), c.keys) << c.name;
  // Every key named is one the page model has.
  for (Afe afe : {kAfeTi, kAfeOz3717}) {
    // Cross-check over the whole register map for both chips: every page key returned must exist
    // on the page.
    for (const RegisterField& f : RegisterMap()) {
      for (const std::string& key : PageKeysOfFileKey(f.fileKey, afe)) {
        // A key counts as known if it is an edit, a checkbox or a list.
        const bool known = ParameterPage::IsEdit(key) || ParameterPage::IsCheckBox(key) || FindListByKey(key);
        EXPECT_TRUE(known) << f.fileKey << " -> " << key;
      }
    }
  }
}

}  // namespace
}  // namespace mt
