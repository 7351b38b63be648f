#include "core/parameters/page_fields.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/text/catalogue.h"

namespace mt {
namespace {

bool IsInteger(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty() || s.size() > 18) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Label(const std::string& textKey, int lang, std::string_view fallback) {
  return FindText(textKey) ? std::string(Tr(textKey, lang)) : std::string(fallback);
}

std::string DateText(const ParameterPage& page) {
  const std::string y = page.Text(kYearKey), m = page.Text(kMonthKey), d = page.Text(kDayKey);
  if (IsInteger(y) && IsInteger(m) && IsInteger(d)) {
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", std::stoll(y), std::stoll(m), std::stoll(d));
    return text;
  }
  return y + "-" + m + "-" + d;
}

void AddList(std::vector<PageRow>& rows, const ParameterPage& page, PageList list, int lang) {
  const PageListInfo& info = ListInfo(list);
  const int index = page.Selection(list);
  PageRow row;
  row.key = info.key;
  row.label = Label(info.labelKey, lang, info.key);
  const auto& items = page.Items(list);
  row.value = index >= 0 ? items[static_cast<size_t>(index)] : std::string();
  row.unit = info.unit;
  row.kind = RowKind::kList;
  row.index = index;
  if (index >= 0) row.ambiguous = std::count(items.begin(), items.end(), row.value) > 1;
  rows.push_back(std::move(row));
}

void AddCheck(std::vector<PageRow>& rows, const ParameterPage& page, const char* name) {
  rows.push_back({name, name, page.Checked(name) ? "1" : "0", "", RowKind::kCheck});
}

std::optional<bool> ParseSwitch(std::string_view v) {
  if (v == "1" || v == "on" || v == "true" || v == "yes") return true;
  if (v == "0" || v == "off" || v == "false" || v == "no") return false;
  return std::nullopt;
}

}  // namespace

std::vector<PageRow> DescribePage(const ParameterPage& page, int lang) {
  std::vector<PageRow> rows;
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
        if (page.Afe() == kAfeTi) AddCheck(rows, page, kDoubleOcScText);
        break;
      default: {
        PageRow row;
        row.key = f.fileKey;
        row.label = Label(labelKey, lang, f.fileKey);
        row.value = page.Text(f.fileKey);
        row.unit = f.unit;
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

std::optional<std::string> ApplyPageValue(ParameterPage& page, std::string_view key, std::string_view value) {
  if (ParameterPage::IsEdit(key)) {
    page.SetText(key, value);
    return std::nullopt;
  }
  if (key == "ManufactureDate") {
    const size_t a = value.find('-');
    const size_t b = a == std::string_view::npos ? a : value.find('-', a + 1);
    if (b == std::string_view::npos) return "ManufactureDate takes YYYY-MM-DD";
    page.SetText(kYearKey, value.substr(0, a));
    page.SetText(kMonthKey, value.substr(a + 1, b - a - 1));
    page.SetText(kDayKey, value.substr(b + 1));
    return std::nullopt;
  }
  if (ParameterPage::IsCheckBox(key)) {
    const auto on = ParseSwitch(value);
    if (!on) return std::string(key) + " takes 1 or 0";
    page.SetChecked(key, *on);
    return std::nullopt;
  }
  if (key == "BatteryConfig") {
    std::vector<std::string_view> names;
    for (size_t start = 0; start <= value.size();) {
      size_t end = value.find(',', start);
      if (end == std::string_view::npos) end = value.size();
      if (end > start) names.push_back(value.substr(start, end - start));
      start = end + 1;
    }
    for (auto n : names) {
      if (!ParameterPage::IsCheckBox(n) || n == kDoubleOcScText) {
        return "BatteryConfig: unknown function bit " + std::string(n);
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
    if (!value.empty() && value[0] == '#') {
      const std::string digits(value.substr(1));
      const bool number = !digits.empty() && digits.size() < 4 && IsInteger(digits) && digits[0] != '-';
      const int index = number ? std::stoi(digits) : -1;
      if (index >= 0 && static_cast<size_t>(index) < listItems.size()) {
        page.Select(l->list, index);
        return std::nullopt;
      }
      return std::string(key) + ": " + std::string(value) + " is no item index (#0 to #" +
             std::to_string(static_cast<int>(listItems.size()) - 1) + ")";
    }
    std::string indexes;
    for (size_t i = 0; i < listItems.size(); ++i) {
      if (listItems[i] == value) indexes += (indexes.empty() ? "#" : ", #") + std::to_string(i);
    }
    if (indexes.find(',') != std::string::npos) {
      return std::string(key) + ": " + std::string(value) + " is shown by items " + indexes +
             "; choose one as " + std::string(key) + "=#INDEX";
    }
    if (page.SelectText(l->list, value)) return std::nullopt;
    std::string items;
    for (const auto& item : listItems) items += (items.empty() ? "" : " ") + item;
    if (items.empty()) return std::string(key) + ": the list is empty (sense resistor 0?)";
    return std::string(key) + ": " + std::string(value) + " is not one of: " + items;
  }
  return "unknown field " + std::string(key);
}

}  // namespace mt
