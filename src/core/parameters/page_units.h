#pragma once
// Conversions between raw register values and what the parameter page
// shows, the chip-dependent hardware protection lists, and the coded bytes
// of registers 0x38 and 0x39 that hold their item indexes.
#include <array>
#include <optional>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/comm/board_date.h"
#include "core/parameters/parameter_set.h"
#include "core/parameters/register_map.h"

namespace mt {

// Raw -> page for the numeric codes (mV, 10mV, 10mAh, 10mA, -10mA, 0.1K, s, n, %).
// Computed in 64 bits so a raw slot beyond 16 bits shows as what it is.
int64_t RawToPage(UnitCode code, uint32_t raw);
// Page -> raw, unchecked (the caller checks that it fits 16 bits).
int64_t PageToRaw(UnitCode code, int64_t page);

// The decimal text rule of the self-discharge rate and the sense resistor:
// "3" -> 30, "2.5" -> 25, "2.57" -> 25, "0.7" -> 7. A text that is not a
// number counts as 0.
int64_t DecimalTextTenths(std::string_view text);
// True when the whole text is a decimal number (blanks around it allowed):
// digits with at most one '.', e.g. "3", "2.5", "2.57", ".5". "2,5" or "2.5mR"
// are not, although the rule above reads a value out of them.
bool IsDecimalText(std::string_view text);
// "%0.1f" of raw * 0.1.
std::string TenthsText(int64_t raw);


// The six coded lists for a chip type and sense resistor (0.1 mOhm). With
// R <= 0 every list is empty.
struct ProtectionLists {
  std::vector<std::string> dsgOc2;       // 1083
  std::vector<std::string> oc2Delay;     // 1084
  std::vector<std::string> shortCircuit; // 1085
  std::vector<std::string> scDelay;      // 1086
  std::vector<std::string> ovpDelay;     // 1090
  std::vector<std::string> uvpDelay;     // 1091
  std::vector<std::string>* Of(PageList list);
  const std::vector<std::string>* Of(PageList list) const;
};
ProtectionLists BuildProtectionLists(Afe afe, int64_t senseTenths);

// The item indexes held by the coded bytes (-1 = nothing selected).
struct CodedSelection {
  int dsgOc2 = -1;
  int oc2Delay = -1;
  int shortCircuit = -1;
  int scDelay = -1;
  int ovpDelay = -1;
  int uvpDelay = -1;
  bool doubleOcSc = false;  // TI only
  // The index of one of the six coded lists.
  int& Of(PageList list);
  const int& Of(PageList list) const;
};
struct CodedBytes {
  uint8_t protect1 = 0;  // 0x38 high
  uint8_t protect2 = 0;  // 0x38 low
  uint8_t protect3 = 0;  // 0x39 high
};
CodedSelection DecodeCoded(Afe afe, const CodedBytes& bytes);
// The indexes must be selections (>= 0); they are masked to their bit fields.
CodedBytes EncodeCoded(Afe afe, const CodedSelection& selection);

// The layout of the coded bytes, one row per list and chip type.
inline constexpr size_t kCodedByteCount = 3;
struct CodedField {
  Afe afe;
  uint8_t byte;  // 0: 0x38 high, 1: 0x38 low, 2: 0x39 high
  PageList list;
  uint8_t shift;
  uint8_t mask;
};
std::span<const CodedField> CodedFields();
// Which coded byte a register map entry is (its `byte` above); nullopt for
// any entry that is not coded.
std::optional<uint8_t> CodedByteOf(const RegisterField& field);

}  // namespace mt
