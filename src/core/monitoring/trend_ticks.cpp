/*
 * Picks a tick step from a fixed ladder of round durations, lays ticks on that step's multiples in
 * local time and turns each back to UTC; TickLabelFor then picks the label form from the chosen
 * step and the window's span.
 */
#include "core/monitoring/trend_ticks.h"

#include <algorithm>

namespace mt {
namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kSteps[] = {1 * kSecond,  2 * kSecond,  5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond,
                              1 * kMinute,  2 * kMinute,  5 * kMinute,  10 * kMinute, 15 * kMinute, 30 * kMinute,
                              1 * kHour,    2 * kHour,    3 * kHour,    6 * kHour,    12 * kHour,   1 * kDay,
                              2 * kDay,     7 * kDay,     14 * kDay,    28 * kDay};

// The first multiple of `step` at or after `t` (local time).
int64_t CeilTo(int64_t t, int64_t step) {
  // Integer division truncates toward zero, so for t = -1500 and step 1000 q is -1000, already
  // after t; for t = 1500 q is 1000, and one step is added to give 2000.
  const int64_t q = t / step * step;
  return q < t ? q + step : q;
}

}  // namespace

TimeTicks RoundTimeTicks(int64_t fromMs, int64_t toMs, int maxTicks, int64_t utcOffsetMs) {
  TimeTicks ticks;
  if (toMs <= fromMs || maxTicks < 1) return ticks;
  const int64_t span = toMs - fromMs;
  ticks.stepMs = kSteps[std::size(kSteps) - 1];
  for (const int64_t step : kSteps) {
    // span / step + 1 is the most multiples the span can hold: 10 minutes with at most 6 ticks
    // skips 1 min (11) and takes 2 min (6); when no step fits, the coarsest stays.
    if (span / step + 1 <= maxTicks) {
      ticks.stepMs = step;
      break;
    }
  }
  for (int64_t local = CeilTo(fromMs + utcOffsetMs, ticks.stepMs); local <= toMs + utcOffsetMs; local += ticks.stepMs)
    ticks.timesMs.push_back(local - utcOffsetMs);
  return ticks;
}

TickLabel TickLabelFor(int64_t stepMs, int64_t spanMs) {
  if (stepMs >= kDay) return TickLabel::kDate;
  if (stepMs < kMinute) return TickLabel::kSeconds;
  return spanMs > kDay ? TickLabel::kDayAndMinutes : TickLabel::kMinutes;
}

}  // namespace mt
