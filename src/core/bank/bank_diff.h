#pragma once
// A bank's parameter sets against one reference set (a .fig file, or the
// set of one pack chosen as reference): one row a field of the register map
// where any pack differs, with the packs that differ marked. Compared on
// the raw register values, so exactly the fields the board holds
// differently show; the pack's own fields (serial number, bar code, names,
// production date, cycle count) are kept apart.
#include <string>
#include <vector>

#include "core/parameters/parameter_set.h"
#include "core/parameters/register_map.h"
#include "core/text/language.h"

namespace mt {

struct BankPackSet {
  int address = 0;
  ParameterSet set;
};

struct BankDiffRow {
  const RegisterField* field = nullptr;
  bool packOwn = false;        // one of the pack's own fields
  std::vector<bool> differs;   // per pack, in the order given
  int Count() const;
};

struct BankDiff {
  std::vector<BankDiffRow> rows;  // .fig order; only fields where a pack differs (or every field when asked)
  // Rows that count as differences: the pack's own only when asked for.
  int Differences(bool withPackOwn) const;
  // Differences of one pack (column).
  int DifferencesOf(size_t pack, bool withPackOwn) const;
};

// `everyField` keeps the fields where no pack differs as well (a full table).
BankDiff DiffBank(const ParameterSet& reference, const std::vector<BankPackSet>& packs, bool everyField = false);

// One field of a set as the parameter page shows it, in page units
// ("3650 mV", "2023-03-06", "BAL_EN CHG_EN"), for a table cell.
// `afe` picks the chip's coded lists.
std::string FieldText(const ParameterSet& set, const RegisterField& field, Afe afe, Language lang);

// Every field's text of a set at once (indexed like RegisterMap()): the
// page is built once.
std::vector<std::string> FieldTexts(const ParameterSet& set, Afe afe, Language lang);

}  // namespace mt
