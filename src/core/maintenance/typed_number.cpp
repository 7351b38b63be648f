/*
 * Trims spaces and tabs, accepts decimal digits only and stops as soon as the value passes max;
 * the refusal names the field and the range 0..max.
 */
#include "core/maintenance/typed_number.h"

#include "core/text/fill.h"

namespace mt {

bool ParseTypedNumber(std::string_view text, uint32_t max, uint32_t& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // With max 100, "0101" runs 0, 1, 10, 101 and is refused at 101; checking after every digit
    // keeps v well inside 64 bits.
    if (v > max) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

std::string TypedNumberRefusal(std::string_view field, uint32_t max, Language lang) {
  return TrFill("param.field.range", lang, {{"field", field}, {"min", 0}, {"max", max}});
}

}  // namespace mt
