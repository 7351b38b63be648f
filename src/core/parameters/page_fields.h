#pragma once
// The page's fields as a flat list of rows in .fig order, each with its key,
// label and value in page units: what a listing, a diff or a verification
// shows. The keys are those the page model takes (file keys of the edits,
// list keys, check box texts, "ManufactureDate").
#include <optional>
#include <string>
#include <vector>

#include "core/parameters/parameter_page.h"

namespace mt {

enum class RowKind { kNumber, kText, kDate, kList, kCheck };

struct PageRow {
  std::string key;
  std::string label;  // in the interface language
  std::string value;  // as the page shows it ("" for a list with no selection; "1"/"0" for a check box)
  std::string unit;
  RowKind kind = RowKind::kNumber;
};

std::vector<PageRow> DescribePage(const ParameterPage& page, int lang);

struct RowDifference {
  PageRow before;  // e.g. the board
  PageRow after;   // e.g. the file
};
// Rows whose values differ, by key, in the order of `a`.
std::vector<RowDifference> DiffRows(const std::vector<PageRow>& a, const std::vector<PageRow>& b);

// Applies one KEY=VALUE in page units to the page: an edit (its file key or
// a date part), "ManufactureDate=YYYY-MM-DD", a check box (1/0, on/off,
// true/false), "BatteryConfig=BIT,BIT..." (exactly these bits), or a list by
// its item text. Returns an error text (English) or nothing.
std::optional<std::string> ApplyPageValue(ParameterPage& page, std::string_view key, std::string_view value);

}  // namespace mt
