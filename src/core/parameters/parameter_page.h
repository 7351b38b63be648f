#pragma once
// The parameter page without windows: the value of every page field in page
// units (as the text an edit shows), the list items and selections, the
// check boxes, and the two conversions between the page and a ParameterSet:
// ShowParameters (record -> page) and CollectParameters (page -> record,
// with every validation rule and its message). The desktop page binds its
// controls to this model; the CLI drives it with file values and KEY=VALUE.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/parameters/page_units.h"
#include "core/parameters/parameter_set.h"
#include "core/parameters/register_map.h"
#include "core/text/language.h"

namespace mt {

// Edit keys of the production date (the record has one register for them).
inline constexpr const char* kYearKey = "ManufactureYear";
inline constexpr const char* kMonthKey = "ManufactureMonth";
inline constexpr const char* kDayKey = "ManufactureDay";

struct CollectResult {
  bool ok = true;
  std::string message;  // in the interface language; empty when ok
  std::string field;    // key of the field at fault (edit key, list key or check box)
  int rule = 0;         // validation rule 1..13 when one of them failed
};

class ParameterPage {
 public:
  // The page as it opens: the defaults, today's date, the lists filled for
  // the chip type and their default selections, SC_LOAD set.
  explicit ParameterPage(Afe afe = kAfeOz3717);

  Afe FrontEnd() const { return afe_; }
  // The main window changed the chip type: the coded lists are refilled and
  // keep their item indexes (an index beyond a shorter list selects nothing).
  void SetAfe(Afe afe);

  // Edit fields, by key: the file key of every edit (numbers in page units,
  // the decimal texts, the three identity texts) and the three date keys.
  static bool IsEdit(std::string_view key);
  std::string Text(std::string_view key) const;
  // False when `key` is no edit. Setting the sense resistor refills the
  // coded lists as the page does on every change of that edit.
  bool SetText(std::string_view key, std::string_view text);

  // Check boxes: the eleven function bits by their texts, and "2*OC&&SC".
  static bool IsCheckBox(std::string_view name);
  bool Checked(std::string_view name) const;
  bool SetChecked(std::string_view name, bool on);

  // Lists: items (page units, as text) and the selected index (-1 none).
  const std::vector<std::string>& Items(PageList list) const { return items_[Index(list)]; }
  int Selection(PageList list) const { return selection_[Index(list)]; }
  // An index outside the items selects nothing.
  void Select(PageList list, int index);
  // Selects the item with this text; false when there is none.
  bool SelectText(PageList list, std::string_view text);

  // The sense resistor's value by the decimal text rule (0 when not a number).
  int64_t SenseResistorTenths() const;
  void SenseResistorChanged();
  // Refills the six coded lists for the chip type and sense resistor; they
  // lose their selections (callers that keep a choice restore it).
  void FillProtectionLists();

  void ShowParameters(const ParameterSet& set);
  void ShowAlarms(const ParameterSet& set);
  // Fills `set` when every field reads and every rule holds; otherwise the
  // first failure, and `set` must not be used.
  CollectResult CollectParameters(ParameterSet& set, Language lang) const;
  CollectResult CollectAlarms(ParameterSet& set, Language lang) const;

  // The field name used in messages: "<label> (<key>)".
  static std::string FieldName(std::string_view key, Language lang);

 private:
  static size_t Index(PageList list) { return static_cast<size_t>(list); }
  void SelectRemembered(const std::array<int, kPageListCount>& remembered);

  Afe afe_;
  std::map<std::string, std::string, std::less<>> edits_;
  std::map<std::string, bool, std::less<>> checks_;
  std::array<std::vector<std::string>, kPageListCount> items_;
  std::array<int, kPageListCount> selection_{};
};

// The allowed page values of a numeric field, as its register can carry them.
struct PageRange {
  int64_t min = 0;
  int64_t max = 0;
};
PageRange StorableRange(const RegisterField& field);

}  // namespace mt
