#pragma once
// Whether the board's real-time clock should be set from the PC. The board
// keeps BCD second, minute, hour, day, month and year - 2000 (register 0x06).
// It needs setting when those bytes are not a valid date and time, or when
// they are more than a minute away from the PC's local time: a minute covers
// the time between the board's reply and the page looking at it, and any
// larger gap (a wrong day, a flat clock battery, a clock that drifted) would
// stamp the board's history records wrongly.
#include <ctime>
#include <optional>

#include "core/monitoring/pack_status.h"

namespace mt {

inline constexpr int kBoardClockToleranceSeconds = 60;

// The board's clock as local calendar time, or nullopt when the bytes are
// missing or not a valid BCD date and time.
std::optional<std::tm> BoardClockTime(const PackStatus& status);
// False when no clock was read (nothing to compare).
bool BoardClockNeedsSetting(const PackStatus& status, std::time_t pcNow);

// When the clock is checked, held once for the desktop page and bmsctl
// monitor: on the first record, and on every record whose shown cell count
// or probe count differs from the record before (a pack swapped or set up
// anew), the board's clock is compared with the PC's (when READ_RTC is on);
// the next cycle then writes the clock. Checking on every record would
// write the clock over and over on a board whose clock does not keep time.
class BoardClockTrigger {
 public:
  struct Step {
    bool layoutChanged = false;  // the shown cell or probe count changed (the cell list is laid out anew)
    bool setClock = false;       // the next cycle should set the board's clock
  };
  Step Update(const PackStatus& status, bool readRtc, std::time_t pcNow);
  // Forget the counts: the next record counts as the first.
  void Reset() { cells_ = probes_ = 0; }

 private:
  size_t cells_ = 0;
  size_t probes_ = 0;
};

}  // namespace mt
