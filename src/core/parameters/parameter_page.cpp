/*
 * The parameter page's model: edit texts, check boxes and list selections, all keyed by file key,
 * with the moves between them and a ParameterSet. ShowParameters fills the page from a set:
 * alarms, the other fields, the lists, the coded protection bytes decoded for the chip, then the
 * function bits. CollectParameters goes the other way in stages (alarm panel, parsing, the
 * numbered page rules, storable ranges and selections, decimal texts) and writes the record only
 * when every stage passes, returning the first failure it meets. The protection lists depend on
 * the chip and the sense resistor, so changing either rebuilds them and puts back the remembered
 * selections that still fit.
 */
#include "core/parameters/parameter_page.h"

#include <ctime>

#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt {
namespace {

// Raw bounds: a whole 16-bit register, and one byte half of a register.
constexpr int64_t kRegisterMax = 0xFFFF;
constexpr int64_t kHalfMax = 0xFF;
// The cell-count list: "3" .. "30", stored as the number itself.
constexpr int kFewestCells = 3;
// A cell-count list index is the count minus 3: index 0 is "3" and index 27 is "30".
constexpr int kMostCells = 30;

// These codes have no edit of their own: the date is shown as three edits, and the others as
// lists, check boxes or nothing.
bool IsEditCode(UnitCode code) {
  switch (code) {
    case UnitCode::kDate:
    case UnitCode::kFunctionBits:
    case UnitCode::kZero:
    case UnitCode::kCellCount:
    case UnitCode::kListIndex:
    case UnitCode::kCoded: return false;
    default: return true;
  }
}

// Numeric edits parse as integers; tenths fields are decimal texts and text fields are kept as
// strings.
bool IsNumericEdit(const RegisterField& f) {
  return IsEditCode(f.code) && f.code != UnitCode::kTenths && f.code != UnitCode::kText;
}

// A register with no text register maps to kBarCode.
TextRegister TextOf(uint8_t reg) { return TextRegisterAt(reg).value_or(TextRegister::kBarCode); }

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An edit's number: unsigned fields take digits only (at most 4294967295),
// signed fields an optional sign and digits (a 32-bit int).
bool ParseNumber(std::string_view text, bool isSigned, int64_t& value) {
  text = Trim(text);
  bool negative = false;
  // '+' is taken for both kinds of field and '-' only for signed ones, so an unsigned "-5" fails
  // at the digit check.
  if (!text.empty() && (text[0] == '+' || (isSigned && text[0] == '-'))) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after every digit, so v never grows past 4294967295: "4294967296" fails on its last
    // digit.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (negative) v = -v;
  // Signed fields take -2147483648..2147483647; "2147483648" is refused.
  if (isSigned && (v > 0x7FFFFFFFLL || v < -0x80000000LL)) return false;
  value = v;
  return true;
}

// A failed result naming the field's key; rule 0 means no numbered page rule.
CollectResult Fail(std::string message, std::string_view field, int rule = 0) {
  CollectResult r;
  r.ok = false;
  r.message = std::move(message);
  r.field = std::string(field);
  r.rule = rule;
  return r;
}

CollectResult FieldMessage(const char* textKey, std::string_view field, Language lang) {
  return Fail(TrFill(textKey, lang, {{"field", ParameterPage::FieldName(field, lang)}}), field);
}

CollectResult RangeMessage(std::string_view field, int64_t min, int64_t max, Language lang) {
  return Fail(TrFill("param.field.range", lang,
                     {{"field", ParameterPage::FieldName(field, lang)}, {"min", min}, {"max", max}}),
              field);
}

// The range shown is StorableRange's, written as decimal text for tenths fields.
CollectResult NotStorable(const RegisterField& f, std::string_view shown, Language lang) {
  const PageRange range = StorableRange(f);
  const bool tenths = f.code == UnitCode::kTenths;
  return Fail(TrFill("param.field.not_storable", lang,
                     {{"field", ParameterPage::FieldName(f.fileKey, lang)},
                      {"value", shown},
                      {"min", tenths ? TenthsText(range.min) : std::to_string(range.min)},
                      {"max", tenths ? TenthsText(range.max) : std::to_string(range.max)},
                      {"unit", f.unit}}),
              f.fileKey);
}

bool IsAlarmField(const RegisterField& f) { return f.alarm; }

// Expects the key to be in the register map; here it is called only with alarm row keys.
const RegisterField& Field(const char* key) { return *FindFieldByKey(key); }

}  // namespace

PageRange StorableRange(const RegisterField& f) {
  // Page-unit bounds whose raw form fits: 10 mV, 10 mAh and 10 mA fields reach rawMax*10+9, that
  // is 655359 for a word and 2559 for a half. Deci-kelvin fields take their top from RawToPage of
  // the raw bound.
  const int64_t rawMax = (f.half == RegisterHalf::kHigh || f.half == RegisterHalf::kLow) ? kHalfMax : kRegisterMax;
  switch (f.code) {
    case UnitCode::k10Mv:
    case UnitCode::k10Mah:
    case UnitCode::k10Ma: return {0, rawMax * 10 + 9};
    case UnitCode::kNeg10Ma: return {10, 655369};
    // An unsigned field (the high-temperature thresholds) takes no minus sign.
    case UnitCode::kDeciKelvin: return {f.isSigned ? -273 : 0, RawToPage(UnitCode::kDeciKelvin, static_cast<uint32_t>(rawMax))};
    default: return {0, rawMax};
  }
}

// Edits start at their default texts and the date edits at today's local date; check boxes start
// off, except SC_LOAD. The cell-count list holds 3..30 and the SC release list 0..199.
ParameterPage::ParameterPage(Afe afe) : afe_(afe) {
  for (const auto& f : RegisterMap()) {
    if (IsEditCode(f.code)) edits_[f.fileKey] = f.defaultText;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  edits_[kYearKey] = std::to_string(local.tm_year + 1900);
  edits_[kMonthKey] = std::to_string(local.tm_mon + 1);
  edits_[kDayKey] = std::to_string(local.tm_mday);
  for (const auto& b : FunctionBits()) checks_[b.text] = false;
  checks_["SC_LOAD"] = true;
  checks_[kDoubleOcScText] = false;
  auto& cells = items_[Index(PageList::kCellCount)];
  for (int n = kFewestCells; n <= kMostCells; ++n) cells.push_back(std::to_string(n));
  auto& release = items_[Index(PageList::kScRelease)];
  for (int s = 0; s < 200; ++s) release.push_back(std::to_string(s));
  // -1 is "no selection", which CollectParameters refuses.
  selection_.fill(-1);
  FillProtectionLists();
  for (const auto& l : PageLists()) Select(l.list, l.defaultIndex);
}

// The new chip's lists may be shorter: a remembered index that no longer fits becomes -1.
void ParameterPage::SetAfe(Afe afe) {
  std::array<int, kPageListCount> remembered = selection_;
  afe_ = afe;
  FillProtectionLists();
  SelectRemembered(remembered);
}

// The three date parts are edits although the date field's own code is not.
bool ParameterPage::IsEdit(std::string_view key) {
  if (key == kYearKey || key == kMonthKey || key == kDayKey) return true;
  const RegisterField* f = FindFieldByKey(key);
  return f && IsEditCode(f->code);
}

std::string ParameterPage::Text(std::string_view key) const {
  auto it = edits_.find(key);
  return it == edits_.end() ? std::string() : it->second;
}

// The text is stored untrimmed. A sense resistor change rebuilds the protection lists, since their
// items depend on it.
bool ParameterPage::SetText(std::string_view key, std::string_view text) {
  if (!IsEdit(key)) return false;
  edits_[std::string(key)] = std::string(text);
  if (key == "SenseResistor") SenseResistorChanged();
  return true;
}

bool ParameterPage::IsCheckBox(std::string_view name) {
  if (name == kDoubleOcScText) return true;
  for (const auto& b : FunctionBits()) {
    if (name == b.text) return true;
  }
  return false;
}

bool ParameterPage::Checked(std::string_view name) const {
  auto it = checks_.find(name);
  return it != checks_.end() && it->second;
}

bool ParameterPage::SetChecked(std::string_view name, bool on) {
  if (!IsCheckBox(name)) return false;
  checks_[std::string(name)] = on;
  return true;
}

// An index outside the list, such as -1 or items.size(), clears the selection.
void ParameterPage::Select(PageList list, int index) {
  const auto& items = Items(list);
  selection_[Index(list)] = (index >= 0 && static_cast<size_t>(index) < items.size()) ? index : -1;
}

// The first item equal to the trimmed text is selected; with no match the selection stays as it
// was.
bool ParameterPage::SelectText(PageList list, std::string_view text) {
  const auto& items = Items(list);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == Trim(text)) {
      selection_[Index(list)] = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

int64_t ParameterPage::SenseResistorTenths() const { return DecimalTextTenths(Text("SenseResistor")); }

// While the text reads as 0 tenths, the lists built for the last nonzero value stay.
void ParameterPage::SenseResistorChanged() {
  if (SenseResistorTenths() == 0) return;
  std::array<int, kPageListCount> remembered = selection_;
  FillProtectionLists();
  SelectRemembered(remembered);
}

// Only the lists BuildProtectionLists supplies are replaced, and their selections cleared; callers
// put them back.
void ParameterPage::FillProtectionLists() {
  ProtectionLists lists = BuildProtectionLists(afe_, SenseResistorTenths());
  for (const auto& l : PageLists()) {
    if (auto* items = lists.Of(l.list)) {
      items_[Index(l.list)] = std::move(*items);
      selection_[Index(l.list)] = -1;
    }
  }
}

// The cell-count and SC release lists are never rebuilt and never cleared, so they are skipped.
void ParameterPage::SelectRemembered(const std::array<int, kPageListCount>& remembered) {
  for (const auto& l : PageLists()) {
    if (l.list != PageList::kCellCount && l.list != PageList::kScRelease) Select(l.list, remembered[Index(l.list)]);
  }
}

// A key with a catalogue label shows as "<label> (CellOverVoltage)", and one without shows as the
// bare key. The date parts share the manufacture date label.
std::string ParameterPage::FieldName(std::string_view key, Language lang) {
  std::string labelKey;
  if (key == kYearKey || key == kMonthKey || key == kDayKey) {
    labelKey = "param.label.ManufactureDate";
  } else if (const PageListInfo* l = FindListByKey(key)) {
    labelKey = l->labelKey;
  } else if (FindFieldByKey(key)) {
    labelKey = "param.label." + std::string(key);
  }
  if (labelKey.empty() || !FindText(labelKey)) return std::string(key);
  return std::string(Tr(labelKey, lang)) + " (" + std::string(key) + ")";
}

// Alarm fields are whole-word registers converted with RawToPage.
void ParameterPage::ShowAlarms(const ParameterSet& set) {
  for (const auto& f : RegisterMap()) {
    if (IsAlarmField(f)) edits_[f.fileKey] = std::to_string(RawToPage(f.code, *set.Word(f.reg)));
  }
}

void ParameterPage::ShowParameters(const ParameterSet& set) {
  ShowAlarms(set);
  for (const auto& f : RegisterMap()) {
    if (IsAlarmField(f)) continue;
    const bool half = f.half == RegisterHalf::kHigh || f.half == RegisterHalf::kLow;
    // Half fields take their byte and word fields the word; any other field reads as 0.
    const uint32_t raw = half ? *set.Half(f.reg, f.half == RegisterHalf::kHigh)
                              : (f.half == RegisterHalf::kWord ? *set.Word(f.reg) : 0);
    switch (f.code) {
      case UnitCode::kText: edits_[f.fileKey] = set.Text(TextOf(f.reg)); break;
      case UnitCode::kTenths: edits_[f.fileKey] = TenthsText(raw); break;
      case UnitCode::kDate: {
        const PackedDate d = UnpackDate(raw);
        edits_[kYearKey] = std::to_string(d.year);
        edits_[kMonthKey] = std::to_string(d.month);
        edits_[kDayKey] = std::to_string(d.day);
        break;
      }
      default:
        if (IsEditCode(f.code)) edits_[f.fileKey] = std::to_string(RawToPage(f.code, raw));
        break;
    }
  }
  // A register holding 12 selects index 9. A count below 3 or above 30 gives an index outside the
  // list and clears the selection.
  Select(PageList::kCellCount, static_cast<int>(*set.Word(kRegCellCount)) - kFewestCells);
  Select(PageList::kScRelease, *set.Half(kRegHardDelays, false));
  // Rebuilt only now, after the loop has set the sense resistor edit, so the coded bytes decode
  // against lists for the set's own resistor.
  FillProtectionLists();
  CodedBytes bytes;
  bytes.protect1 = static_cast<uint8_t>(*set.Half(kRegHardProtection, true));
  bytes.protect2 = static_cast<uint8_t>(*set.Half(kRegHardProtection, false));
  bytes.protect3 = static_cast<uint8_t>(*set.Half(kRegHardDelays, true));
  const CodedSelection s = DecodeCoded(afe_, bytes);
  Select(PageList::kDsgOc2, s.dsgOc2);
  Select(PageList::kOc2Delay, s.oc2Delay);
  Select(PageList::kShortCircuit, s.shortCircuit);
  Select(PageList::kScDelay, s.scDelay);
  Select(PageList::kOvpDelay, s.ovpDelay);
  Select(PageList::kUvpDelay, s.uvpDelay);
  // Only the TI chip decodes this box; with the other chip it keeps its value.
  if (afe_ == kAfeTi) checks_[kDoubleOcScText] = s.doubleOcSc;
  const uint32_t bits = *set.Word(kRegFunctionBits);
  for (const auto& b : FunctionBits()) checks_[b.text] = ((bits >> b.bit) & 1) != 0;
}

// Two passes: every alarm value must parse, and then every value must fit, before any register is
// written. The map is keyed by field pointer.
CollectResult ParameterPage::CollectAlarms(ParameterSet& set, Language lang) const {
  std::map<const RegisterField*, int64_t> values;
  for (const auto& row : AlarmRows()) {
    for (const char* key : {row.thresholdKey, row.releaseKey}) {
      const RegisterField& f = Field(key);
      int64_t v = 0;
      if (!ParseNumber(Text(key), f.isSigned, v)) {
        return FieldMessage(f.isSigned ? "param.field.not_integer" : "param.field.not_unsigned", key, lang);
      }
      values[&f] = v;
    }
  }
  for (const auto& row : AlarmRows()) {
    for (const char* key : {row.thresholdKey, row.releaseKey}) {
      const RegisterField& f = Field(key);
      const int64_t raw = PageToRaw(f.code, values[&f]);
      if (raw < 0 || raw > kRegisterMax) return NotStorable(f, Trim(Text(key)), lang);
    }
  }
  // The alarm registers are written here even when a later stage of CollectParameters fails.
  for (const auto& [f, v] : values) *set.Word(f->reg) = static_cast<uint32_t>(PageToRaw(f->code, v));
  return {};
}

// Returns at the first failure, so at most one problem is reported. The alarm registers may
// already hold new values when a later stage fails.
CollectResult ParameterPage::CollectParameters(ParameterSet& set, Language lang) const {
  // 1. The alarm panel first.
  if (CollectResult alarms = CollectAlarms(set, lang); !alarms.ok) return alarms;

  // 2. Every field must read as a number of its type.
  std::map<std::string, int64_t, std::less<>> v;
  for (const auto& f : RegisterMap()) {
    if (IsAlarmField(f) || !IsNumericEdit(f)) continue;
    int64_t value = 0;
    if (!ParseNumber(Text(f.fileKey), f.isSigned, value)) {
      return FieldMessage(f.isSigned ? "param.field.not_integer" : "param.field.not_unsigned", f.fileKey, lang);
    }
    v[f.fileKey] = value;
  }
  for (const char* key : {kYearKey, kMonthKey, kDayKey}) {
    int64_t value = 0;
    if (!ParseNumber(Text(key), false, value)) return FieldMessage("param.field.not_unsigned", key, lang);
    v[key] = value;
  }
  if (v[kDayKey] < 1 || v[kDayKey] > 31) return RangeMessage(kDayKey, 1, 31, lang);
  if (v[kMonthKey] < 1 || v[kMonthKey] > 12) return RangeMessage(kMonthKey, 1, 12, lang);

  // 3. The page's rules, in their order.
  auto outside = [&](const char* key, int64_t lo, int64_t hi) { return v[key] < lo || v[key] > hi; };
  // operator[] yields 0 for a key that is not in the map.
  const int64_t ov = v["CellOverVoltage"];
  const int64_t ovRelease = v["CellOVRelease"];
  struct Rule {
    bool failing;
    const char* field;
  };
  // Rule numbers are 1-based positions and pick the text "param.rule.N". With an over-voltage of
  // 4200 and a release of 4150, the 50 mV gap is below 100, so rule 4 fails and names
  // CellOVRelease.
  const Rule rules[] = {
      {Text("DeviceName").empty(), "DeviceName"},
      {outside(kDayKey, 1, 31) || outside(kMonthKey, 1, 12) || v[kYearKey] < 2000, kYearKey},
      {outside("CellOverVoltage", 3000, 4500), "CellOverVoltage"},
      {ovRelease > ov || ov - ovRelease < 100, "CellOVRelease"},
      {outside("CellOVRelease", 3000, 4500), "CellOVRelease"},
      {outside("CellUnderVoltage", 1500, 3700), "CellUnderVoltage"},
      {outside("CellUVRelease", 1500, 3700), "CellUVRelease"},
      {outside("PackUnderVoltage", 5000, 150000), "PackUnderVoltage"},
      {outside("PackUVRelease", 5000, 150000), "PackUVRelease"},
      {outside("PackOverVoltage", 10000, 150000), "PackOverVoltage"},
      {outside("PackOVRelease", 5000, 150000), "PackOVRelease"},
      {outside("HardCellOverVoltage", 3200, 4600), "HardCellOverVoltage"},
      {outside("HardCellUnderVoltage", 1600, 3100), "HardCellUnderVoltage"},
  };
  // The first failing rule in table order is the one reported.
  for (size_t i = 0; i < std::size(rules); ++i) {
    if (!rules[i].failing) continue;
    const int rule = static_cast<int>(i) + 1;
    return Fail(std::string(Tr("param.rule." + std::to_string(rule), lang)), rules[i].field, rule);
  }

  // 4. Nothing is stored modulo its register: every value must fit, and
  // every list must have a selection.
  for (const auto& f : RegisterMap()) {
    if (IsAlarmField(f)) continue;
    if (IsNumericEdit(f)) {
      // A half field whose raw value is over 255 is refused here, not cut down by the uint16_t
      // cast in stage 5.
      const int64_t raw = PageToRaw(f.code, v[f.fileKey]);
      const bool half = f.half == RegisterHalf::kHigh || f.half == RegisterHalf::kLow;
      if (raw < 0 || raw > (half ? kHalfMax : kRegisterMax)) return NotStorable(f, Trim(Text(f.fileKey)), lang);
    } else if (f.code == UnitCode::kTenths) {
      const int64_t raw = DecimalTextTenths(Text(f.fileKey));
      if (raw < 0 || raw > kRegisterMax) return NotStorable(f, Trim(Text(f.fileKey)), lang);
    } else if (f.code == UnitCode::kDate) {
      // Years above 2127 are refused here; rule 2 enforces the lower bound of 2000.
      if (v[kYearKey] > 2127) return RangeMessage(kYearKey, 2000, 2127, lang);
    }
  }
  // Every page list, including the cell count and SC release lists, needs a selection.
  for (const auto& l : PageLists()) {
    if (Selection(l.list) < 0) return FieldMessage("param.field.no_selection", l.key, lang);
  }
  // The decimal texts: "2,5" would be read as 2 by the decimal text rule and
  // "2.5mR" as 2.5; a technician's typing slip must not change a value
  // silently. The sense resistor scales every current the board measures and
  // every coded threshold, so it cannot be 0 either.
  for (const auto& f : RegisterMap()) {
    // A tenths field must pass IsDecimalText even when its value already fit in stage 4.
    if (f.code == UnitCode::kTenths && !IsDecimalText(Text(f.fileKey))) {
      return FieldMessage("param.field.not_decimal", f.fileKey, lang);
    }
  }
  if (SenseResistorTenths() == 0) return FieldMessage("param.field.sense_zero", "SenseResistor", lang);

  // 5. Fill the record.
  for (const auto& f : RegisterMap()) {
    if (IsAlarmField(f)) continue;
    if (IsNumericEdit(f)) {
      // Stage 4 kept raw within the field's bound, so the cast keeps the value.
      const auto raw = static_cast<uint16_t>(PageToRaw(f.code, v[f.fileKey]));
      if (f.half == RegisterHalf::kWord) *set.Word(f.reg) = raw;
      else *set.Half(f.reg, f.half == RegisterHalf::kHigh) = raw;
    } else if (f.code == UnitCode::kTenths) {
      *set.Word(f.reg) = static_cast<uint32_t>(DecimalTextTenths(Text(f.fileKey)));
    } else if (f.code == UnitCode::kText) {
      set.SetText(TextOf(f.reg), Text(f.fileKey));
    }
  }
  *set.Word(kRegManufactureDate) = static_cast<uint32_t>(PackDate(v[kYearKey], v[kMonthKey], v[kDayKey]));
  *set.Word(kRegCellCount) = static_cast<uint32_t>(Selection(PageList::kCellCount) + kFewestCells);
  *set.Half(kRegHardDelays, false) = static_cast<uint16_t>(Selection(PageList::kScRelease));
  // EncodeCoded turns the chip's list selections into three bytes: protect1 and protect2 fill the
  // protection register's high and low halves, and protect3 the high half of the delays register,
  // whose low half holds the SC release.
  CodedSelection s;
  s.dsgOc2 = Selection(PageList::kDsgOc2);
  s.oc2Delay = Selection(PageList::kOc2Delay);
  s.shortCircuit = Selection(PageList::kShortCircuit);
  s.scDelay = Selection(PageList::kScDelay);
  s.ovpDelay = Selection(PageList::kOvpDelay);
  s.uvpDelay = Selection(PageList::kUvpDelay);
  s.doubleOcSc = Checked(kDoubleOcScText);
  const CodedBytes bytes = EncodeCoded(afe_, s);
  *set.Half(kRegHardProtection, true) = bytes.protect1;
  *set.Half(kRegHardProtection, false) = bytes.protect2;
  *set.Half(kRegHardDelays, true) = bytes.protect3;
  // Bits are rebuilt from the check boxes alone: a bit with no checked box ends up 0.
  uint32_t bits = 0;
  for (const auto& b : FunctionBits()) {
    if (Checked(b.text)) bits |= 1u << b.bit;
  }
  *set.Word(kRegFunctionBits) = bits;
  *set.Word(kRegNtcConfig) = 0;
  // A default CollectResult stands for success.
  return {};
}

}  // namespace mt
