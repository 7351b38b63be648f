#include "sim/bank_quirks.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "core/parameters/register_map.h"

namespace mt::sim {
namespace {

// Remaining capacity of each pack against the first, in 10 mAh of a
// 100 Ah pack: a spread of about ±3 %.
constexpr std::array<int, 16> kChargeOffset = {0, -250, 180, -120, 300, -60, 90, -200,
                                               150, -30, 240, -180, 60, -90, 210, -150};

}  // namespace

// A cell-over-voltage delay, an alarm threshold and the balancing start
// someone set by hand on one pack.
const SetChange kDifferingSetChanges[3] = {
    {"CellOVDelay", 3},
    {"Alarm_cell_ov", 3500},
    {"BalanceStartVoltage", 3450},
};

int DifferingSetPack(int packs) { return packs >= 4 ? 3 : packs - 1; }

void ApplyBankQuirks(LivePack& pack, int index, int packs) {
  if (packs <= 1 || index < 0 || index >= 16) return;
  const int remaining = static_cast<int>(pack.remaining) + kChargeOffset[static_cast<size_t>(index)];
  pack.remaining = static_cast<uint16_t>(std::max(0, std::min<int>(remaining, pack.nominal)));
  pack.charge = pack.remaining;
  if (index == kWeakCellPack) {
    pack.weakCell = kWeakCell;
    pack.weakCellMv = kWeakCellMv;
  }
  if (index == kWarmPack) pack.warmth = kWarmth;
  pack.cycles = static_cast<uint16_t>(pack.cycles + 7 * index);
  pack.Advance(0);
}

ParameterSet BankPackParameters(const ParameterSet& base, int index, int packs) {
  ParameterSet set = base;
  if (packs <= 1) return set;
  if (uint32_t* serial = set.Word(FindFieldByKey("SerialNumber")->reg)) *serial = 1001u + static_cast<uint32_t>(index);
  char barCode[24];
  std::snprintf(barCode, sizeof barCode, "23030600%02d", index + 1);
  set.SetText(TextRegister::kBarCode, barCode);
  if (index == DifferingSetPack(packs)) {
    for (const SetChange& change : kDifferingSetChanges) {
      const RegisterField* field = FindFieldByKey(change.fileKey);
      if (field->half == RegisterHalf::kWord) *set.Word(field->reg) = change.raw;
      else *set.Half(field->reg, field->half == RegisterHalf::kHigh) = change.raw;
    }
  }
  return set;
}

}  // namespace mt::sim
