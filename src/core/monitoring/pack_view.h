#pragma once
// What the pack information page shows for a pack status record: every
// summary field and every cell-list text, each value with its unit as
// core/text/units.h writes it. Plain strings, so the window only places them.
#include <array>
#include <ctime>
#include <string>

#include "core/monitoring/pack_status.h"
#include "core/text/language.h"

namespace mt {

struct PackSummaryView {
  std::string totalVoltage;     // "53.93 V"
  std::string current;          // "−1.50 A" while discharging
  std::string averageCell;      // "3.303 V": totalVoltage * 10 / cellCount ("0.000 V" with no cells)
  std::string highestCell;      // "3.304 V"
  std::string lowestCell;       // "3.301 V"
  std::string difference;       // "3 mV"
  std::string nominalCapacity;  // "100.00 Ah"
  std::string remainingCapacity;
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

// Cell list texts of one cell (0-based): number from 1, the voltage as a
// bare number (the column heading names the unit), the language's "ON"
// while balancing.
struct CellRowView {
  std::string number;
  std::string voltage;
  std::string balance;
};
CellRowView MakeCellRow(const PackStatus& status, size_t cell, Language lang);
// Probe temperature of a 0.1 K reading as a bare number in °C ("26.1").
std::string ProbeText(uint16_t raw);

// The list's fifth column: each row a name beside its value, the ambient
// temperature, the board temperature and with READ_RTC the board's clock
// ("Air  23.1 °C", "PCB  27.2 °C", "Time  2026-12-05 08:15:30"), the names
// in the language `lang`; the rest empty.
inline constexpr size_t kOtherColumnRows = 10;
std::array<std::string, kOtherColumnRows> OtherColumnTexts(const PackStatus& status, bool readRtc, Language lang);
// The board clock's date and time as the page shows them ("2026-12-05 08:15:30").
std::string BoardClockText(const PackStatus& status);

// Rows the cell list holds after a rebuild: the cells, at least 10.
inline size_t CellListRows(const PackStatus& status) { return ShownCells(status) < 10 ? 10 : ShownCells(status); }

}  // namespace mt
