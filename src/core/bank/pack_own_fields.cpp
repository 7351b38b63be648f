/*
 * Keeps the table of .fig keys for fields that belong to one pack. It compares or copies one
 * register-map field between two parameter sets by its raw value, choosing how by whether the
 * field is a whole word, one half of a split register, or a text.
 */
#include "core/bank/pack_own_fields.h"

#include <algorithm>

namespace mt {
namespace {

constexpr const char* kPackOwn[] = {"ManufactureDate", "SerialNumber", "CycleCount",
                                    "ManufacturerName", "DeviceName", "BarCode"};

}  // namespace

std::span<const char* const> PackOwnFieldKeys() { return kPackOwn; }

bool IsPackOwnField(std::string_view fileKey) {
  // The key must match a table entry exactly, including case.
  return std::any_of(std::begin(kPackOwn), std::end(kPackOwn), [&](const char* k) { return fileKey == k; });
}

bool SameField(const ParameterSet& a, const ParameterSet& b, const RegisterField& field) {
  switch (field.half) {
    case RegisterHalf::kWord: return a.WireValue(field.reg) == b.WireValue(field.reg);
    case RegisterHalf::kHigh:
    case RegisterHalf::kLow: {
      const bool high = field.half == RegisterHalf::kHigh;
      return *a.Half(field.reg, high) == *b.Half(field.reg, high);
    }
    case RegisterHalf::kText: {
      // A text field whose register maps to no text register compares unequal.
      const auto which = TextRegisterAt(field.reg);
      return which && a.Text(*which) == b.Text(*which);
    }
  }
  // This line is reached only for a half value outside the listed cases.
  return true;
}

void CopyField(const ParameterSet& from, ParameterSet& to, const RegisterField& field) {
  switch (field.half) {
    case RegisterHalf::kWord:
      // A word is copied only when the destination has a slot for that register.
      if (uint32_t* slot = to.Word(field.reg)) *slot = *from.Word(field.reg);
      break;
    case RegisterHalf::kHigh:
    case RegisterHalf::kLow: {
      const bool high = field.half == RegisterHalf::kHigh;
      *to.Half(field.reg, high) = *from.Half(field.reg, high);
      break;
    }
    case RegisterHalf::kText:
      if (const auto which = TextRegisterAt(field.reg)) {
        // The text is copied slot by slot across all kTextSlots.
        for (size_t i = 0; i < kTextSlots; ++i) to.SetTextSlot(*which, i, from.TextSlot(*which, i));
      }
      break;
  }
}

}  // namespace mt
