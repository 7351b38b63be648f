#pragma once
// Whole numbers the technician types on the service pages and in bmsctl
// (hour count, current limits, calibration references), checked against
// what the register they go to can carry. One rule and one refusal for the
// app and bmsctl alike.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/language.h"

namespace mt {

// Digits only (blanks around them allowed), at most `max`. False for
// anything else, an empty text included; `value` is then unchanged.
bool ParseTypedNumber(std::string_view text, uint32_t max, uint32_t& value);
// The refusal of a number ParseTypedNumber did not take: the field's name
// and the range 0..max ("param.field.range").
std::string TypedNumberRefusal(std::string_view field, uint32_t max, Language lang);

}  // namespace mt
