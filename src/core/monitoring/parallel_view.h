#pragma once
// What the parallel packs summary page shows for a ParallelSummary: the
// bank's figures, its first 16 cells, the protection flags, which packs
// answer, and one row of 33 columns per present pack. Texts that depend on
// the interface language (pack labels, "YES", "Online") are left to the page.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/monitoring/pack_status.h"
#include "core/text/language.h"
#include "core/text/units.h"

namespace mt {

inline constexpr size_t kParallelUpperRows = 8;
inline constexpr size_t kParallelUpperColumns = 14;
inline constexpr size_t kParallelLowerColumns = 33;
inline constexpr size_t kParallelLowerRowsAtStart = 12;

struct ParallelPackRow {
  int packNumber = 0;  // 1..16; column 0 shows it as "从机-%02d" / "Slave-%02d"
  std::array<std::string, kParallelLowerColumns> columns;  // column 0 left empty
};

// Values carry their unit where a column mixes quantities (the bank's
// figures, "3.391 V", "27.3 °C"); columns of one quantity hold bare numbers
// and name the unit in the heading.
struct ParallelView {
  std::string chargeVoltage;    // "58.40 V"
  std::string softwareVersion;  // "%0.2f"
  std::array<std::string, 16> bankCells;                  // "3.386", empty past the cell count
  std::array<std::string, kParallelUpperRows> totals1;    // column 5, with units
  std::array<std::string, 5> totals2;                     // column 7
  std::array<bool, 8> protectionFlags{};                  // bits 0-7 of word 31
  std::array<bool, 16> online{};                          // bits of word 30
  std::vector<ParallelPackRow> packRows;                  // present packs in pack order
  int declaredPacks = 0;                                  // header word 3
  int presentPacks = 0;                                   // bits set in word 30
};

ParallelView MakeParallelView(const ParallelSummary& summary);

// The catalogue key of the name of bit `bit` (0..7) of the bank's
// protection code, column 8 of the upper grid.
const char* ParallelFlagKey(size_t bit);
// The quantity of a lower-grid column that holds numbers of one unit
// (nullopt for names, counts and status codes).
std::optional<Quantity> ParallelLowerColumnQuantity(size_t column);

// A pack's status words by name, in `lang`, for the lower grid (columns 13,
// 15 and 16 keep their hex form beside): the set bits of the protection
// word with the pack page's protection captions, of the alarm word with its
// alarm captions, and both MOSFETs; "none" in its language for a word with
// no bit set.
std::string PackProtectionNames(uint16_t word, Language lang);
std::string PackAlarmNames(uint16_t word, Language lang);
std::string PackFetNames(uint16_t word, Language lang);

// Rows the lower grid needs: header word 3, or more when more packs answer
// than the header declares, so that no present pack is hidden.
inline size_t ParallelLowerRows(const ParallelView& view) {
  return static_cast<size_t>(view.presentPacks > view.declaredPacks ? view.presentPacks : view.declaredPacks);
}

}  // namespace mt
