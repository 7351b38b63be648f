#pragma once
// The parameter register map, held once as a table in .fig line order: every
// register (or half of a split register) of the set with its file key, page
// field, label, unit code, signedness, page default and file line fill. The
// conversions, the .fig reader and writer, the page model and the CLI all
// read this table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mt {

// How a page value maps to the raw register value.
enum class UnitCode : uint8_t {
  kMv,          // 1 mV, shown as mV
  k10Mv,        // 10 mV, shown as mV
  k10Mah,       // 10 mAh, shown as mAh
  k10Ma,        // 10 mA (charge), shown as mA
  kNeg10Ma,     // discharge: 65536 - mA / 10, shown positive
  kDeciKelvin,  // 0.1 K with offset 2731, shown as whole degrees Celsius
  kSeconds,     // 1 s
  kNumber,      // plain number or count
  kTenths,      // decimal text with one decimal (0.1 % or 0.1 mOhm)
  kPercent,     // 1 %
  kDate,        // (year - 2000) * 512 + month * 32 + day
  kFunctionBits,  // register 0x2D, the eleven function check boxes
  kZero,        // register 0x2E: not on the page, always stored as 0
  kCellCount,   // list "3".."30": raw = item index + 3
  kListIndex,   // list "0".."199": raw = item index
  kCoded,       // coded hardware protection byte (chip-dependent lists)
  kText,        // counted text register
};

// Which part of a register an entry is.
enum class RegisterHalf : uint8_t { kWord, kHigh, kLow, kText };

struct RegisterField {
  uint8_t reg;
  RegisterHalf half;
  const char* fileKey;     // the key word of the .fig line
  int control;             // page field (control id); 0 = none
  UnitCode code;
  bool isSigned;           // the page field takes negative values
  const char* unit;        // unit text shown beside the value ("" none)
  const char* defaultText; // page default in page units; "" when computed (date, lists, bits)
  uint8_t fillSpaces;      // spaces after the key on the .fig line
  bool fillTab;            // a TAB before those spaces
  bool alarm;              // shown on the alarm panel
};

// The 98 entries in .fig line order (line 2 first).
std::span<const RegisterField> RegisterMap();
// Line number in the .fig file of an entry (2..99).
int FileLine(const RegisterField& field);
const RegisterField* FindFieldByKey(std::string_view fileKey);
const RegisterField* FindField(uint8_t reg, RegisterHalf half);
// Key of the label text in the catalogue ("param.label.<fileKey>").
std::string LabelKey(const RegisterField& field);

// The .fig type line key and value.
inline constexpr const char* kFileCodeKey = "FileCode";
inline constexpr unsigned kFileCode = 0x3840;
inline constexpr size_t kTextValueColumn = 25;

// Function bits of register 0x2D, bit 0 first.
struct FunctionBit {
  int bit;
  int control;
  const char* text;
};
std::span<const FunctionBit> FunctionBits();

// The six chip-dependent lists of the coded bytes and the list 1089 and
// cell-count list, as the page holds them.
enum class PageList : uint8_t {
  kCellCount,     // 1110, "3".."30"
  kScRelease,     // 1089, "0".."199"
  kDsgOc2,        // 1083, second-level discharge overcurrent threshold (A)
  kOc2Delay,      // 1084, its delay (ms)
  kShortCircuit,  // 1085, short-circuit threshold (A)
  kScDelay,       // 1086, short-circuit delay (us)
  kOvpDelay,      // 1090, hardware overvoltage delay (s)
  kUvpDelay,      // 1091, hardware undervoltage delay (s)
};
inline constexpr size_t kPageListCount = 8;

struct PageListInfo {
  PageList list;
  int control;
  const char* key;      // name the CLI and JSON use
  const char* labelKey; // catalogue key of the label
  const char* unit;
  int defaultIndex;
};
std::span<const PageListInfo> PageLists();
const PageListInfo& ListInfo(PageList list);
const PageListInfo* FindListByKey(std::string_view key);

// The "2*OC&&SC" check box (bit 7 of 0x38 high with the TI chip).
inline constexpr const char* kDoubleOcScText = "2*OC&&SC";

// Alarm panel rows, top to bottom.
struct AlarmRow {
  const char* labelKey;
  const char* thresholdKey;  // file key of the threshold register
  const char* releaseKey;    // file key of the release register
  const char* unit;
};
std::span<const AlarmRow> AlarmRows();

}  // namespace mt
