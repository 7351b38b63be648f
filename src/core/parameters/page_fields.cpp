/*
 * Turns a ParameterPage into rows for display and comparison, and applies values given as text
 * back onto the page, answering refusals as translated messages. DescribePage walks the register
 * map in order and makes rows by each field's unit code. DiffRows compares two row lists by key.
 * ApplyPageValue dispatches on the key's kind (edit, date, check box, function bits, list) and
 * checks a value before writing it. PageKeysOfFileKey maps a file key to the page keys that hold
 * it.
 */
#include "core/parameters/page_fields.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt {
namespace {

// An optional minus, then 1 to 18 digits, so stoll cannot overflow; "" and "-" are not integers.
bool IsInteger(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty() || s.size() > 18) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The translated label only when the catalogue has the key, else the fallback the callers pass
// (the file key).
std::string Label(const std::string& textKey, Language lang, std::string_view fallback) {
  return FindText(textKey) ? std::string(Tr(textKey, lang)) : std::string(fallback);
}

// Integer parts are zero-padded, "2023", "5", "7" giving "2023-05-07"; otherwise the raw texts are
// joined as they are.
std::string DateText(const ParameterPage& page) {
  const std::string y = page.Text(kYearKey), m = page.Text(kMonthKey), d = page.Text(kDayKey);
  if (IsInteger(y) && IsInteger(m) && IsInteger(d)) {
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", std::stoll(y), std::stoll(m), std::stoll(d));
    return text;
  }
  return y + "-" + m + "-" + d;
}

void AddList(std::vector<PageRow>& rows, const ParameterPage& page, PageList list, Language lang) {
  const PageListInfo& info = ListInfo(list);
  const int index = page.Selection(list);
  PageRow row;
  row.key = info.key;
  row.label = Label(info.labelKey, lang, info.key);
  const auto& items = page.Items(list);
  // A negative selection gives an empty value; ambiguous marks a value more than one item carries,
  // so only the index tells them apart.
  row.value = index >= 0 ? items[static_cast<size_t>(index)] : std::string();
  row.unit = info.unit;
  row.kind = RowKind::kList;
  row.index = index;
  if (index >= 0) row.ambiguous = std::count(items.begin(), items.end(), row.value) > 1;
  rows.push_back(std::move(row));
}

void AddCheck(std::vector<PageRow>& rows, const ParameterPage& page, const char* name) {
  // A check box uses its name as key and label, untranslated.
  rows.push_back({name, name, page.Checked(name) ? "1" : "0", "", RowKind::kCheck});
}

// A check box holds 1 or 0, and that is what the .fig file shows: nothing
// else is read as either.
std::optional<bool> ParseSwitch(std::string_view v) {
  if (v == "1") return true;
  if (v == "0") return false;
  return std::nullopt;
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t DaysInMonth(int64_t year, int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1..12, which ParseStorableDate checks first.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The board keeps (year - 2000) in the top seven bits of the date register.
constexpr int64_t kLastStorableYear = 2000 + 127;

bool AllDigits(std::string_view s) {
  // At most nine digits keeps stoll far from overflow.
  return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD" as a date the register can hold, or nothing.
std::optional<std::array<int64_t, 3>> ParseStorableDate(std::string_view value) {
  // Needs two '-' and three all-digit parts; "2023-02-29" fails since 2023 is not a leap year, and
  // years past 2127 cannot be stored.
  const size_t a = value.find('-');
  const size_t b = a == std::string_view::npos ? a : value.find('-', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const std::string_view parts[] = {value.substr(0, a), value.substr(a + 1, b - a - 1), value.substr(b + 1)};
  for (auto p : parts) {
    if (!AllDigits(p)) return std::nullopt;
  }
  const int64_t y = std::stoll(std::string(parts[0])), m = std::stoll(std::string(parts[1])),
                d = std::stoll(std::string(parts[2]));
  if (y < 2000 || y > kLastStorableYear || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  return std::array<int64_t, 3>{y, m, d};
}

// Registers that keep a page value in steps of 10 (10 mV, 10 mAh, 10 mA).
bool StoredInTens(UnitCode code) {
  return code == UnitCode::k10Mv || code == UnitCode::k10Mah || code == UnitCode::k10Ma || code == UnitCode::kNeg10Ma;
}

// Only spaces and tabs are trimmed.
std::string_view TrimBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

}  // namespace

std::string FieldLabel(const RegisterField& field, Language lang) { return Label(LabelKey(field), lang, field.fileKey); }

std::vector<PageRow> DescribePage(const ParameterPage& page, Language lang) {
  std::vector<PageRow> rows;
  // The coded lists are emitted once, at the first kCoded field, however many coded fields the map
  // has.
  bool codedDone = false;
  for (const auto& f : RegisterMap()) {
    const std::string labelKey = LabelKey(f);
    switch (f.code) {
      case UnitCode::kZero: break;
      case UnitCode::kDate:
        rows.push_back({f.fileKey, Label(labelKey, lang, f.fileKey), DateText(page), "", RowKind::kDate});
        break;
      case UnitCode::kFunctionBits:
        for (const auto& b : FunctionBits()) AddCheck(rows, page, b.text);
        break;
      case UnitCode::kCellCount: AddList(rows, page, PageList::kCellCount, lang); break;
      case UnitCode::kListIndex: AddList(rows, page, PageList::kScRelease, lang); break;
      case UnitCode::kCoded:
        if (codedDone) break;
        codedDone = true;
        for (PageList l : {PageList::kDsgOc2, PageList::kOc2Delay, PageList::kShortCircuit, PageList::kScDelay,
                           PageList::kOvpDelay, PageList::kUvpDelay}) {
          AddList(rows, page, l, lang);
        }
        // The extra check box exists only on the kAfeTi front end.
        if (page.FrontEnd() == kAfeTi) AddCheck(rows, page, kDoubleOcScText);
        break;
      default: {
        PageRow row;
        row.key = f.fileKey;
        row.label = Label(labelKey, lang, f.fileKey);
        row.value = page.Text(f.fileKey);
        row.unit = f.unit;
        // Tenths are decimal rows when the text parses; other fields are numbers only when they
        // read as integers, so an unparsable value still shows as text.
        if (f.code == UnitCode::kTenths) {
          row.kind = IsDecimalText(row.value) ? RowKind::kDecimal : RowKind::kText;
        } else {
          row.kind = f.code == UnitCode::kText || !IsInteger(row.value) ? RowKind::kText : RowKind::kNumber;
        }
        rows.push_back(std::move(row));
        break;
      }
    }
  }
  return rows;
}

// Rows of `a` missing from `b` pair with an empty-valued copy; rows only in `b` are not reported.
// Equal texts at different list indexes count as different.
std::vector<RowDifference> DiffRows(const std::vector<PageRow>& a, const std::vector<PageRow>& b) {
  std::map<std::string, const PageRow*> byKey;
  for (const auto& row : b) byKey[row.key] = &row;
  std::vector<RowDifference> out;
  for (const auto& row : a) {
    auto it = byKey.find(row.key);
    if (it == byKey.end()) {
      out.push_back({row, PageRow{row.key, row.label, "", row.unit, row.kind}});
    } else if (it->second->value != row.value || it->second->index != row.index) {
      out.push_back({row, *it->second});
    }
  }
  return out;
}

std::optional<std::string> CheckExactValue(std::string_view key, std::string_view value, Language lang) {
  const RegisterField* f = FindFieldByKey(key);
  // Only edit keys of the register map are checked; anything else passes.
  if (!f || !ParameterPage::IsEdit(key)) return std::nullopt;
  if (f->code == UnitCode::kText) {
    // Too long a text is refused, quoting the part that would fit.
    if (value.size() <= kTextMaxLength) return std::nullopt;
    return TrFill("param.exact.text_too_long", lang,
                  {{"key", key}, {"length", value.size()}, {"max", kTextMaxLength}, {"storable", value.substr(0, kTextMaxLength)}});
  }
  const std::string_view v = TrimBlanks(value);
  if (f->code == UnitCode::kTenths) {
    // One decimal is kept; further digits that are not 0 would be dropped.
    const size_t point = v.find('.');
    // "3.25" is refused because its 5 would be dropped; "3.20" and "3.2" pass since nothing
    // non-zero is lost.
    if (!IsDecimalText(v) || point == std::string_view::npos || point + 2 >= v.size()) return std::nullopt;
    const std::string_view dropped = v.substr(point + 2);
    if (std::all_of(dropped.begin(), dropped.end(), [](char c) { return c == '0'; })) return std::nullopt;
    const int64_t kept = DecimalTextTenths(v);
    return TrFill("param.exact.one_decimal", lang,
                  {{"key", key}, {"value", v}, {"storable", TenthsText(kept)}, {"next", TenthsText(kept + 1)}});
  }
  // Example: 3655 in a 10 mV field is refused, offering 3650 and 3660; 3650 passes. Text with a
  // sign or a point is not checked here.
  if (StoredInTens(f->code) && AllDigits(v)) {
    const int64_t n = std::stoll(std::string(v));
    if (n % 10 == 0) return std::nullopt;
    const int64_t kept = n / 10 * 10;
    return TrFill("param.exact.steps", lang,
                  {{"key", key}, {"value", v}, {"step", "10"}, {"unit", f->unit}, {"storable", std::to_string(kept)},
                   {"next", std::to_string(kept + 10)}});
  }
  return std::nullopt;
}

std::optional<std::string> ApplyPageValue(ParameterPage& page, std::string_view key, std::string_view value, Language lang) {
  if (ParameterPage::IsEdit(key)) {
    if (auto refusal = CheckExactValue(key, value, lang)) return refusal;
    // The value is stored as given, untrimmed.
    page.SetText(key, value);
    return std::nullopt;
  }
  if (key == "ManufactureDate") {
    const auto date = ParseStorableDate(TrimBlanks(value));
    if (!date) {
      return TrFill("param.exact.date", lang, {{"key", key}, {"value", value}, {"last_year", kLastStorableYear}});
    }
    // Stored as three page texts without zero padding.
    page.SetText(kYearKey, std::to_string((*date)[0]));
    page.SetText(kMonthKey, std::to_string((*date)[1]));
    page.SetText(kDayKey, std::to_string((*date)[2]));
    return std::nullopt;
  }
  if (ParameterPage::IsCheckBox(key)) {
    const auto on = ParseSwitch(TrimBlanks(value));
    if (!on) return TrFill("param.exact.switch", lang, {{"key", key}, {"value", value}});
    page.SetChecked(key, *on);
    return std::nullopt;
  }
  if (key == "BatteryConfig") {
    std::vector<std::string_view> names;
    // Splits on commas, skipping empty pieces; names match exactly, untrimmed, and an empty value
    // clears every function bit.
    for (size_t start = 0; start <= value.size();) {
      size_t end = value.find(',', start);
      if (end == std::string_view::npos) end = value.size();
      if (end > start) names.push_back(value.substr(start, end - start));
      start = end + 1;
    }
    for (auto n : names) {
      // Every name must be a known check box other than the front-end one; only then is each
      // function bit set, on exactly when listed.
      if (!ParameterPage::IsCheckBox(n) || n == kDoubleOcScText) {
        return TrFill("param.value.unknown_bit", lang, {{"bit", n}});
      }
    }
    for (const auto& bit : FunctionBits()) {
      bool on = false;
      for (auto n : names) on = on || n == bit.text;
      page.SetChecked(bit.text, on);
    }
    return std::nullopt;
  }
  if (const PageListInfo* l = FindListByKey(key)) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    const auto& listItems = page.Items(l->list);
    // '#' selects by position with up to three digits: "#2" selects the third item.
    if (!value.empty() && value[0] == '#') {
      const std::string digits(value.substr(1));
      const bool number = !digits.empty() && digits.size() < 4 && IsInteger(digits) && digits[0] != '-';
      const int index = number ? std::stoi(digits) : -1;
      if (index >= 0 && static_cast<size_t>(index) < listItems.size()) {
        page.Select(l->list, index);
        return std::nullopt;
      }
      return TrFill("param.value.no_item_index", lang,
                    {{"key", key}, {"value", value}, {"last", static_cast<int>(listItems.size()) - 1}});
    }
    std::string indexes;
    for (size_t i = 0; i < listItems.size(); ++i) {
      if (listItems[i] == value) indexes += (indexes.empty() ? "#" : ", #") + std::to_string(i);
    }
    // Two or more items with the same text are refused, listing their indexes.
    if (indexes.find(',') != std::string::npos) {
      return TrFill("param.value.ambiguous", lang, {{"key", key}, {"value", value}, {"indexes", indexes}});
    }
    if (page.SelectText(l->list, value)) return std::nullopt;
    std::string items;
    for (const auto& item : listItems) items += (items.empty() ? "" : " ") + item;
    // An empty list gets its own refusal, apart from a value missing from the items.
    if (items.empty()) return TrFill("param.value.list_empty", lang, {{"key", key}});
    return TrFill("param.value.not_in_list", lang, {{"key", key}, {"value", value}, {"items", items}});
  }
  return TrFill("param.value.unknown_field", lang, {{"key", key}});
}

std::vector<std::string> PageKeysOfFileKey(std::string_view fileKey, Afe afe) {
  std::vector<std::string> keys;
  // The date maps to its three parts, BatteryConfig to every function-bit check box.
  if (fileKey == "ManufactureDate") return {kYearKey, kMonthKey, kDayKey};
  if (fileKey == "BatteryConfig") {
    for (const FunctionBit& b : FunctionBits()) keys.emplace_back(b.text);
    return keys;
  }
  const RegisterField* field = FindFieldByKey(fileKey);
  if (!field) return keys;
  if (field->code == UnitCode::kZero) return keys;  // NtcConfig: no field, always written as 0
  // An edit, or a list the page names by its file key (the cell count, the release delay).
  if (field->code != UnitCode::kCoded) return {std::string(fileKey)};
  // A coded register can hold several lists: those of this front end at the same coded byte are
  // returned, plus the extra check box for kAfeTi at byte 0; no coded byte counts as 0.
  const uint8_t byte = CodedByteOf(*field).value_or(0);
  for (const CodedField& f : CodedFields()) {
    if (f.afe == afe && f.byte == byte) keys.emplace_back(ListInfo(f.list).key);
  }
  if (afe == kAfeTi && byte == 0) keys.emplace_back(kDoubleOcScText);
  return keys;
}

}  // namespace mt
