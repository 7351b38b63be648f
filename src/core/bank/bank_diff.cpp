/*
 * Compares each pack's set with the reference, field by field over the register map, and renders a
 * set's fields as the parameter page shows them. DiffBank keeps one row per field with a flag per
 * pack, and the counts leave out the pack's own fields unless asked. FieldTexts builds the page
 * rows once, indexes them by key, and joins each field's page rows into one cell text, falling
 * back to the raw register value.
 */
#include "core/bank/bank_diff.h"

#include <algorithm>
#include <map>

#include "core/bank/pack_own_fields.h"
#include "core/parameters/page_fields.h"
#include "core/parameters/parameter_verify.h"

namespace mt {

int BankDiffRow::Count() const { return static_cast<int>(std::count(differs.begin(), differs.end(), true)); }

int BankDiff::Differences(bool withPackOwn) const {
  int n = 0;
  for (const auto& r : rows) {
    // A row counts once, however many packs differ in it.
    if ((!r.packOwn || withPackOwn) && r.Count() > 0) ++n;
  }
  return n;
}

int BankDiff::DifferencesOf(size_t pack, bool withPackOwn) const {
  int n = 0;
  for (const auto& r : rows) {
    // A pack index past a row's flags counts as not differing.
    if ((!r.packOwn || withPackOwn) && pack < r.differs.size() && r.differs[pack]) ++n;
  }
  return n;
}

BankDiff DiffBank(const ParameterSet& reference, const std::vector<BankPackSet>& packs, bool everyField) {
  BankDiff diff;
  for (const RegisterField& field : RegisterMap()) {
    BankDiffRow row;
    row.field = &field;
    row.packOwn = IsPackOwnField(field.fileKey);
    for (const auto& p : packs) row.differs.push_back(!SameField(reference, p.set, field));
    if (everyField || row.Count() > 0) diff.rows.push_back(std::move(row));
  }
  return diff;
}

namespace {

std::string Shown(const PageRow& row) {
  if (row.kind == RowKind::kText) return "\"" + row.value + "\"";
  if (row.kind == RowKind::kList && row.value.empty()) return "-";
  return row.value + (row.unit.empty() ? "" : " " + row.unit);
}

std::string TextOf(const std::map<std::string, const PageRow*>& byKey, const RegisterField& field, Afe afe) {
  // The date is one row of its own, made of its three edits.
  if (auto it = byKey.find(field.fileKey); it != byKey.end() && it->second->kind == RowKind::kDate) {
    return it->second->value;
  }
  const std::vector<std::string> keys = PageKeysOfFileKey(field.fileKey, afe);
  if (keys.empty()) return {};
  std::string out;
  bool checks = false;
  for (const auto& key : keys) {
    auto it = byKey.find(key);
    if (it == byKey.end()) continue;
    const PageRow& row = *it->second;
    // Check rows list the keys of ticked boxes, separated by spaces; when none is ticked the text
    // becomes "-".
    if (row.kind == RowKind::kCheck) {
      checks = true;
      if (row.value == "1") out += (out.empty() ? "" : " ") + row.key;
      continue;
    }
    // Other rows are joined with commas; a value "3650" with unit "mV" gives "3650 mV", and an
    // empty list gives "-".
    out += (out.empty() ? "" : ", ") + Shown(row);
  }
  if (checks && out.empty()) out = "-";
  return out;
}

}  // namespace

std::vector<std::string> FieldTexts(const ParameterSet& set, Afe afe, Language lang) {
  const std::vector<PageRow> rows = RowsOfSet(set, afe, lang);
  std::map<std::string, const PageRow*> byKey;
  for (const auto& r : rows) byKey.emplace(r.key, &r);
  std::vector<std::string> texts;
  for (const RegisterField& field : RegisterMap()) {
    std::string text = TextOf(byKey, field, afe);
    // A register (or half) the page has no field for: its raw value.
    if (PageKeysOfFileKey(field.fileKey, afe).empty()) {
      const bool half = field.half == RegisterHalf::kHigh || field.half == RegisterHalf::kLow;
      // A half register shows the chosen byte half's value; a whole register shows its wire value.
      text = std::to_string(half ? *set.Half(field.reg, field.half == RegisterHalf::kHigh) : set.WireValue(field.reg));
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::string FieldText(const ParameterSet& set, const RegisterField& field, Afe afe, Language lang) {
  // Each call builds the whole page; for many fields, FieldTexts builds it once.
  const auto texts = FieldTexts(set, afe, lang);
  const auto map = RegisterMap();
  for (size_t i = 0; i < map.size(); ++i) {
    // Matched by the field's address, not its key; no match gives an empty text.
    if (&map[i] == &field) return texts[i];
  }
  return {};
}

}  // namespace mt
