// The page's fields as rows (listing, diff) and KEY=VALUE edits of lists.
#include <gtest/gtest.h>

#include "core/parameters/page_fields.h"
#include "core/text/text_triple.h"

namespace mt {
namespace {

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
  ParameterPage board(kAfeTi), file(kAfeTi);
  for (ParameterPage* p : {&board, &file}) p->SetText("SenseResistor", "5.0");
  ASSERT_EQ(board.Items(PageList::kDsgOc2)[1], board.Items(PageList::kDsgOc2)[2]);
  board.Select(PageList::kDsgOc2, 1);
  file.Select(PageList::kDsgOc2, 2);
  const auto diffs = DiffRows(DescribePage(board, kLangEnglish), DescribePage(file, kLangEnglish));
  ASSERT_EQ(diffs.size(), 1u);
  EXPECT_EQ(diffs[0].before.key, "DSGOCP2");
  EXPECT_EQ(diffs[0].before.index, 1);
  EXPECT_EQ(diffs[0].after.index, 2);
  EXPECT_TRUE(diffs[0].after.ambiguous);
}

struct ListEditCase {
  const char* name;
  const char* sense;
  const char* value;
  int index;            // selected afterwards (-1: refused)
  const char* message;  // part of the refusal
};

class ListEditTest : public testing::TestWithParam<ListEditCase> {};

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
    EXPECT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(page.Selection(PageList::kDsgOc2), c.index);
  }
}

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

TEST(DescribePage, DecimalTextsAreNumbersUnlessTheyDoNotRead) {
  ParameterPage page;
  auto rows = DescribePage(page, kLangEnglish);
  EXPECT_EQ(Row(rows, "SenseResistor").kind, RowKind::kDecimal);
  EXPECT_EQ(Row(rows, "DeviceName").kind, RowKind::kText);
  page.SetText("DischargingRate", "0,1");
  rows = DescribePage(page, kLangEnglish);
  EXPECT_EQ(Row(rows, "DischargingRate").kind, RowKind::kText);
}

}  // namespace
}  // namespace mt
