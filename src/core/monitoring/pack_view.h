#pragma once
// What the pack information page shows for a pack status record: every
// summary field and every cell-list text, formatted the way the board's
// technicians read them. Plain strings, so the window only places them.
#include <array>
#include <ctime>
#include <string>

#include "core/monitoring/pack_status.h"
#include "core/text/language.h"

namespace mt {

struct PackSummaryView {
  std::string totalVoltage;     // "%0.2f" V
  std::string current;          // "%0.2f" A, negative while discharging
  std::string averageCell;      // "%0.3f" V: totalVoltage * 10 / cellCount ("0.000" with no cells)
  std::string highestCell;      // "%0.3f" V
  std::string lowestCell;       // "%0.3f" V
  int differenceMv = 0;         // highest - lowest
  int cycles = 0;
  int nominalMah = 0;
  int remainingMah = 0;
  std::string softwareVersion;  // "%02X"
  std::string productionDate;   // "%d-%02d-%02d"
  std::string hardwareInfo;     // HardwareDisplayText
};

PackSummaryView MakePackSummaryView(const PackStatus& status);

// The board's hardware text as the page shows it: one character per byte,
// up to the first NUL (bytes above 0x7E as their Latin-1 characters, other
// control bytes as '?'), in UTF-8.
std::string HardwareDisplayText(const PackStatus& status);

// Cell list texts of one cell (0-based): number from 1, "%0.3f" volts, the
// language's "ON" while balancing.
struct CellRowView {
  std::string number;
  std::string voltage;
  std::string balance;
};
CellRowView MakeCellRow(const PackStatus& status, size_t cell, Language lang);
// Probe temperature "%0.1f" of a 0.1 K reading.
std::string ProbeText(uint16_t raw);

// The list's fifth column, rows 0 to 9: "Air", ambient, "PCB", board
// temperature, then with READ_RTC the board's clock ("Time", date, time);
// the captions in the language `lang`.
inline constexpr size_t kOtherColumnRows = 10;
std::array<std::string, kOtherColumnRows> OtherColumnTexts(const PackStatus& status, bool readRtc, Language lang);

// Rows the cell list holds after a rebuild: the cells, at least 10.
inline size_t CellListRows(const PackStatus& status) { return ShownCells(status) < 10 ? 10 : ShownCells(status); }

}  // namespace mt
