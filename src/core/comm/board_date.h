#pragma once
// The board's packed date, as its registers carry it (the production date of
// the status reply and the manufacture date parameter): bits 15..9 the year
// - 2000, bits 8..5 the month, bits 4..0 the day.
#include <cstdint>

namespace mt {

struct PackedDate {
  int year = 2000;
  int month = 0;
  int day = 0;
};

inline PackedDate UnpackDate(uint32_t raw) {
  PackedDate d;
  d.day = static_cast<int>(raw & 31);
  d.month = static_cast<int>((raw >> 5) & 15);
  d.year = static_cast<int>((raw >> 9) & 127) + 2000;
  return d;
}

// (year - 2000) * 512 + month * 32 + day, unmasked: a caller checks that
// the parts fit before storing the result.
inline int64_t PackDate(int64_t year, int64_t month, int64_t day) { return (year - 2000) * 512 + month * 32 + day; }

}  // namespace mt
