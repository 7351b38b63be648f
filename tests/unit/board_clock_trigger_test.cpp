// When the board's clock is checked: one rule for the pack page and bmsctl
// monitor.
#include <gtest/gtest.h>

#include <ctime>

#include "core/monitoring/board_clock.h"

namespace mt {
namespace {

PackStatus WithCounts(size_t cells, uint8_t probes, bool clockSet) {
  PackStatus s;
  s.cellCount = static_cast<uint8_t>(cells);
  s.ntcCount = probes;
  // A clock that is not a valid date needs setting; length 0 means not read.
  s.clockLength = clockSet ? 6 : 0;
  return s;
}

TEST(BoardClockTrigger, ChecksOnTheFirstRecordAndWhenTheLayoutChanges) {
  struct Step {
    const char* name;
    size_t cells;
    uint8_t probes;
    bool readRtc;
    bool layoutChanged;
    bool setClock;
  };
  const Step steps[] = {
      {"first record", 16, 4, true, true, true},
      {"same counts: no second check", 16, 4, true, false, false},
      {"cell count changes", 15, 4, true, true, true},
      {"probe count changes without READ_RTC", 15, 2, false, true, false},
      {"same again", 15, 2, true, false, false},
  };
  BoardClockTrigger trigger;
  for (const Step& s : steps) {
    const auto step = trigger.Update(WithCounts(s.cells, s.probes, true), s.readRtc, std::time(nullptr));
    EXPECT_EQ(step.layoutChanged, s.layoutChanged) << s.name;
    EXPECT_EQ(step.setClock, s.setClock) << s.name;
  }
  trigger.Reset();
  EXPECT_TRUE(trigger.Update(WithCounts(15, 2, true), true, std::time(nullptr)).setClock) << "after a reset";
  EXPECT_FALSE(BoardClockTrigger().Update(WithCounts(16, 4, false), true, std::time(nullptr)).setClock)
      << "no clock read: nothing to compare";
}

}  // namespace
}  // namespace mt
