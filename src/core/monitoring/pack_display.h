#pragma once
// The whole pack information page for a PackStatus as captioned texts: the
// summary fields, the cell list, the MOSFET states and the protection and
// alarm indicators, for `bmsctl status`. The texts themselves come from the
// page's formatting in pack_view.h, which the desktop page uses directly.
#include <array>
#include <string>
#include <vector>

#include "core/monitoring/pack_status.h"
#include "core/monitoring/pack_view.h"
#include "core/text/language.h"

namespace mt {

// One caption and its value, e.g. "Voltage:" "53.93 V".
struct DisplayField {
  const char* key;          // catalogue key of the caption
  std::string caption;      // in the display language
  std::string englishCaption;
  std::string value;
};

// One indicator beside its caption: lit while its status bit is 1.
struct DisplayIndicator {
  int bit = 0;
  std::string caption;
  std::string englishCaption;
  bool lit = false;
};

inline constexpr size_t kCellListColumns = 5;
// The cell list always shows at least this many rows.
inline constexpr size_t kCellListMinRows = 10;
using CellListRow = std::array<std::string, kCellListColumns>;

struct PackDisplay {
  // Voltage, current, average, highest and lowest cell, difference,
  // cycles, nominal and remaining capacity, software version, production
  // date, hardware text: the page's order, each value with its unit.
  std::vector<DisplayField> fields;
  std::array<std::string, kCellListColumns> columnTitles;
  std::array<std::string, kCellListColumns> englishColumnTitles;
  // Cells first, then empty rows up to 10; column 3 holds the probes, column
  // 4 the ambient and board temperatures (and the board clock with READ_RTC).
  std::vector<CellListRow> rows;
  int rsoc = 0;                    // the state-of-charge bar
  bool rsocInRange = true;         // outside 0..100 the bar keeps its place
  DisplayField chargeFet;          // "CHG_FET:" "ON"/"OFF"
  DisplayField dischargeFet;       // "DSG_FET:" "ON"/"OFF"
  std::vector<DisplayIndicator> protection;  // bits 0..15
  std::vector<DisplayIndicator> alarm;       // bits 0..14
};

// The cell list's column headings; those of numbers name the unit
// ("Cell voltage (V)").
std::string CellListTitle(size_t column, Language lang);

// The page's texts for `status` in language `lang`; `readRtc` adds the
// board's date and time in the "other" column.
PackDisplay BuildPackDisplay(const PackStatus& status, bool readRtc, Language lang);

}  // namespace mt
