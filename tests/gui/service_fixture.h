#pragma once
// Helpers of the service page tests: what the simulated board took, the
// messages the pages showed and the questions they asked.
#include <QPushButton>
#include <QSignalSpy>
#include <string>
#include <utility>
#include <vector>

#include "app/maintenance/board_job.h"
#include "app/shell/message_box.h"
#include "gui_fixture.h"

namespace mt::gui::test {

using WordWrites = std::vector<std::pair<int, int>>;

// (register, 16-bit value) of every word write the board accepted.
inline WordWrites WordWritesOf(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  WordWrites out;
  for (const auto& [reg, data] : board.Bus().Board(0)->writes)
    out.emplace_back(reg, data.size() == 2 ? data[0] << 8 | data[1] : -1);
  return out;
}

inline void ClearWrites(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  board.Bus().Board(0)->writes.clear();
}

// The data of the last block the board accepted for `reg` (count byte first).
inline std::vector<uint8_t> LastWriteTo(sim::PtySimulator& board, int reg) {
  std::lock_guard lock(board.Bus().Mutex());
  std::vector<uint8_t> last;
  for (const auto& [r, data] : board.Bus().Board(0)->writes)
    if (r == reg) last = data;
  return last;
}

inline bool InSettingMode(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  return board.Bus().Board(0)->settingMode;
}

// A pack whose current stays where the test puts it (10 mA units).
inline void FreezeCurrent(sim::PtySimulator& board, int current) {
  std::lock_guard lock(board.Bus().Mutex());
  sim::LivePack& p = board.Bus().Board(0)->pack;
  p.frozen = true;
  p.current = current;
}

// Collects every message box and answers every question.
struct Messages {
  std::vector<ShownMessage> shown;
  std::vector<ShownMessage> asked;
  bool answer = true;
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  Messages() {
    SetMessageHook([this](const ShownMessage& m) { shown.push_back(m); });
    SetQuestionHook([this](const ShownMessage& m) {
      asked.push_back(m);
      return answer;
    });
  }
  ~Messages() {
    SetMessageHook({});
    SetQuestionHook({});
  }
  QString Last() const { return shown.empty() ? QString() : shown.back().text; }
};

inline TargetSource TargetOf(sim::PtySimulator& board) {
  const std::string path = board.SlavePath();
  return [path] { return BoardTarget{LinkTo(path), 0}; };
}

// Clicks and waits for the page's end-of-job signal.
template <typename Page, typename Signal>
bool ClickAndWait(Page* page, Signal signal, QPushButton* button, int timeoutMs = 20000) {
  QSignalSpy spy(page, signal);
  button->click();
  return spy.wait(timeoutMs) || spy.count() > 0;
}


}  // namespace mt::gui::test
