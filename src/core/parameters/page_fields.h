#pragma once
// The page's fields as a flat list of rows in .fig order, each with its key,
// label and value in page units: what a listing, a diff or a verification
// shows. The keys are those the page model takes (file keys of the edits,
// list keys, check box texts, "ManufactureDate").
#include <optional>
#include <string>
#include <vector>

#include "core/parameters/parameter_page.h"
#include "core/text/language.h"

namespace mt {

// kDecimal: a decimal text that reads as a number ("2.5"); kText: any other
// text (the identity texts, or a decimal text that is no number).
enum class RowKind { kNumber, kText, kDate, kList, kCheck, kDecimal };

struct PageRow {
  std::string key;
  std::string label;  // in the interface language
  std::string value;  // as the page shows it ("" for a list with no selection; "1"/"0" for a check box)
  std::string unit;
  RowKind kind = RowKind::kNumber;
  // Lists: the selected item index (-1 none). Two items of a coded list can
  // show the same text (a large sense resistor rounds different thresholds
  // to the same current), and the index is what the board stores.
  int index = -1;
  // Lists: another item shows the same text as the selected one.
  bool ambiguous = false;
};

std::vector<PageRow> DescribePage(const ParameterPage& page, Language lang);

// A field's caption as the parameter page shows it, or its .fig key when
// the page gives it none.
std::string FieldLabel(const RegisterField& field, Language lang);

// The page fields a .fig line carries, by the keys the page model takes (an
// edit's key, a list's key, a check box's text): the three date edits for
// "ManufactureDate", the eleven function switches for "BatteryConfig", the
// lists (and with the TI chip the "2*OC&&SC" box) that a coded byte holds
// for this chip type, the lists of "PackNum" and "SCReleaseTime", the edit
// of any other key. Nothing for "NtcConfig" (no field: always written as 0)
// or an unknown key.
std::vector<std::string> PageKeysOfFileKey(std::string_view fileKey, Afe afe);

struct RowDifference {
  PageRow before;  // e.g. the board
  PageRow after;   // e.g. the file
};
// Rows whose values (or, for lists, selected items) differ, by key, in the order of `a`.
std::vector<RowDifference> DiffRows(const std::vector<PageRow>& a, const std::vector<PageRow>& b);

// Applies one KEY=VALUE in page units to the page: an edit (its file key or
// a date part), "ManufactureDate=YYYY-MM-DD" (a date the board can store), a
// check box (1 or 0), "BatteryConfig=BIT,BIT..." (exactly these bits), or a
// list by its item text or by "#INDEX" (the item index the board stores, 0
// first; a text that several items show is refused). A value the field
// cannot hold exactly is refused with the form the board would store
// (CheckExactValue). Returns an error text naming the user's key, in
// `lang`, or nothing.
std::optional<std::string> ApplyPageValue(ParameterPage& page, std::string_view key, std::string_view value,
                                          Language lang = Language::kEnglish);

// Values the board would not keep as given, for an edit by its file key: a
// text over 31 characters (cut), a decimal with a second decimal that is
// not 0 (dropped), a value of a 10 mV / 10 mAh / 10 mA register that is no
// multiple of 10 (rounded down). The message names `key` and the storable
// form; nothing when the value is kept exactly (or is for the page's own
// rules to judge, such as a value out of range).
std::optional<std::string> CheckExactValue(std::string_view key, std::string_view value, Language lang);

}  // namespace mt
