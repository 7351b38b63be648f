#pragma once
// Which board a page's job talks to: the main window's link settings,
// device address and front-end chip type at the moment the job starts.
// Pages ask for it at each press, so a job always uses the settings in force.
#include <cstdint>
#include <functional>

#include "core/comm/link_settings.h"
#include "core/parameters/parameter_set.h"

namespace mt::gui {

struct BoardTarget {
  LinkSettings link;
  uint8_t address = 0;
  Afe afe = kAfeOz3717;
  // True when both name the same board (same port, address and chip type).
  bool SameBoard(const BoardTarget& other) const {
    return link.portName == other.link.portName && address == other.address && afe == other.afe;
  }
};

using TargetSource = std::function<BoardTarget()>;

}  // namespace mt::gui
