#pragma once
// What a bank view shows of each pack, and which pack needs attention and
// why, from the readings of a round. Plain values and texts in the
// interface language; the window and bmsctl only place them.
#include <string>
#include <vector>

#include "core/bank/bank_round.h"
#include "core/text/language.h"

namespace mt {

struct BankRow {
  int address = 0;
  bool answered = false;
  TransactionFailure failure;
  PackStatus status;
  // Cells 1-based; 0 when the pack reported no cells.
  int lowestCell = 0;
  int highestCell = 0;
  int lowestMv = 0;
  int highestMv = 0;
  int spreadMv = 0;
  bool hasProbe = false;
  uint16_t hottest = 0;  // 0.1 K, the warmest temperature probe
  std::vector<std::string> protections;  // names of the active protections
  std::vector<std::string> alarms;       // names of the active alarms
  std::string attention;                 // why this pack needs a look ("" none)
};

// Beyond these a pack stands out from the bank.
inline constexpr int kAttentionSpreadMv = 40;      // cell spread within the pack
inline constexpr int kAttentionWarmerTenths = 50;  // warmest probe above the others' median
inline constexpr int kAttentionSocPercent = 10;    // SOC away from the others' median

// One row a reading; every row's `attention` filled against the others.
std::vector<BankRow> MakeBankRows(const std::vector<BankReading>& readings, Language lang);
BankRow MakeBankRow(const BankReading& reading, Language lang);

// The pack that needs attention most (index into `rows`, -1 none): an
// active protection first, then a pack that does not answer, the largest
// cell spread, the warmest pack, the SOC furthest from the others, an alarm.
int MostUrgentRow(const std::vector<BankRow>& rows);

// "CHG ON", "DSG OFF": the MOSFET states, in `lang`.
std::string FetStateText(const PackStatus& status, Language lang);

}  // namespace mt
