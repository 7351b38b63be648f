#pragma once
// Small helpers shared by the maintenance end-to-end tests.
#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "core/comm/port_busy.h"
#include "core/comm/serial_port.h"
#include "support/sim_fixture.h"

namespace mt::test {

// (register, 16-bit value) of every word write the board accepted.
using WordWrites = std::vector<std::pair<int, int>>;

inline WordWrites WordWritesOf(sim::PtySimulator& board, uint8_t address = 0) {
  std::lock_guard lock(board.Bus().Mutex());
  WordWrites out;
  for (const auto& [reg, data] : board.Bus().Board(address)->writes) {
    out.emplace_back(reg, data.size() == 2 ? data[0] << 8 | data[1] : -1);
  }
  return out;
}

// The port opened on the board's line, as the page operations open it.
inline void OpenOn(SerialPort& port, sim::PtySimulator& board) {
  ASSERT_TRUE(port.Open(board.SlavePath(), 9600, kOneStopBit));
}

}  // namespace mt::test
