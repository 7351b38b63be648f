#pragma once
// Where the trend chart's time axis puts its ticks: at round times of the
// local clock (every 1, 2, 5, 10, 15 or 30 s, 1, 2, 5, 10, 15 or 30 min,
// 1, 2, 3, 6 or 12 h, or a day or more), as many as fit, never at the odd
// times an even split of the window gives (09:07:15, 10:53:12).
#include <cstdint>
#include <vector>

namespace mt {

struct TimeTicks {
  int64_t stepMs = 0;
  std::vector<int64_t> timesMs;  // within [fromMs, toMs], ascending
};

// At most `maxTicks` ticks over [fromMs, toMs], the finest round step that
// keeps to that number. `utcOffsetMs`: the local clock's offset from UTC
// (a step of a day or of hours counts from local midnight).
TimeTicks RoundTimeTicks(int64_t fromMs, int64_t toMs, int maxTicks, int64_t utcOffsetMs);

// How a tick's label reads for a step and a window: "HH:mm:ss" below a
// minute, "HH:mm" below a day (with the date when the window spans days),
// the date from a day on.
enum class TickLabel { kSeconds, kMinutes, kDayAndMinutes, kDate };
TickLabel TickLabelFor(int64_t stepMs, int64_t spanMs);

}  // namespace mt
