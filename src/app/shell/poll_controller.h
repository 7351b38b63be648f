#pragma once
// Polling from the window: a one-second timer that starts one polling cycle
// through the window's JobRunner when the previous cycle has ended and the
// port is free. The cycle is the core's polling job (PollOnce, through the
// board-job runner: the port-busy flag taken only when it is free at that
// moment, so a busy port skips the tick), run on the worker thread; its
// reports come back to the window thread as queued signals (under way,
// cycle end, finished), in the order the cycle made them. The window thread
// never waits on the line.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

#include "core/comm/link_settings.h"
#include "core/monitoring/poll_cycle.h"

namespace mt::gui {

class JobRunner;

class PollController : public QObject {
  Q_OBJECT

 public:
  explicit PollController(QObject* parent = nullptr);
  // The runner cancels a running cycle and waits for it to end.
  ~PollController() override;

  // Start: the timer runs and the stopped flag clears. Stop: the timer stops
  // and the stopped flag is set; a running cycle finishes normally.
  void Start();
  void Stop();
  bool IsStopped() const { return stopped_; }
  bool CycleRunning() const;
  int CyclesStarted() const { return cyclesStarted_; }
  JobRunner* Runner() const { return runner_; }

  // Read at each tick for the next cycle.
  void SetLink(const LinkSettings& link) { link_ = link; }
  void SetAddress(uint8_t address) { address_ = address; }
  // The next cycle (with READ_RTC) writes the PC's time to the board.
  void RequestClockWrite();
  void SetPeriodMs(int ms) { timer_.setInterval(ms); }

 signals:
  // The line is open and the cycle's read under way.
  void CycleStarted();
  // How the cycle at `address` ended (done, failed, or the port did not
  // open), with the records as it left them (a copy: the window owns it).
  // A busy port or a cancelled cycle ends without it.
  void CycleEnded(mt::PollResult result, uint8_t address, std::shared_ptr<const mt::PollRecords> records);
  // The cycle has ended and its port session is closed: the flag it took is
  // free again (a cycle that found the port taken ends here without a word).
  void CycleFinished();

 private:
  struct Shared;
  void Tick();

  QTimer timer_;
  JobRunner* runner_ = nullptr;
  std::shared_ptr<Shared> shared_;
  LinkSettings link_;
  uint8_t address_ = 0;
  bool stopped_ = true;
  int cyclesStarted_ = 0;
};

}  // namespace mt::gui
