#pragma once
// What sets the packs of a simulated bank apart, so that a bank view has
// something to find: states of charge a few percent apart, one pack with a
// weak cell, one running warmer, one whose parameter set was changed in a
// few fields on site, and every pack with its own serial number and bar
// code. Held once as a table; a bus of N packs takes its first N rows.
#include <cstdint>

#include "core/parameters/parameter_set.h"
#include "sim/live_pack.h"

namespace mt::sim {

// The pack with the weak cell, the warmer one, and the one whose set differs
// (the last pack of a smaller bus).
inline constexpr int kWeakCellPack = 1;
inline constexpr int kWeakCell = 6;         // cell 7 on the pack page
inline constexpr int kWeakCellMv = 45;      // below its neighbours
inline constexpr int kWarmPack = 2;
inline constexpr int kWarmth = 70;          // 0.1 K: 7 °C warmer
int DifferingSetPack(int packs);

// The file keys the differing pack's set changes, and what it holds there
// (raw register values).
struct SetChange {
  const char* fileKey;
  uint16_t raw;
};
extern const SetChange kDifferingSetChanges[3];

// The live values of pack `index` of a bank of `packs`.
void ApplyBankQuirks(LivePack& pack, int index, int packs);
// The parameter set of pack `index`: its own serial number (1001 + index)
// and bar code, and for the differing pack the changes above.
ParameterSet BankPackParameters(const ParameterSet& base, int index, int packs);

}  // namespace mt::sim
