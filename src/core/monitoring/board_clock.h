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

}  // namespace mt
