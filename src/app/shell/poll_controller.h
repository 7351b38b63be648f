#pragma once
// Polling from the window: a one-second timer that starts one polling cycle
// on a worker thread when the previous cycle has ended and the port is free,
// and hands the cycle's reports back to the window thread as queued signals
// (status change, cycle end), in the order the cycle made them. The window
// thread never waits on the serial line.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "core/comm/link_settings.h"
#include "core/monitoring/poll_cycle.h"

namespace mt::gui {

class PollController : public QObject {
  Q_OBJECT

 public:
  explicit PollController(QObject* parent = nullptr);
  // A cycle still running is left to finish on its own; nothing it reports
  // reaches this object any more.
  ~PollController() override;

  // Start: the timer runs and the stopped flag clears. Stop: the timer stops
  // and the stopped flag is set; a running cycle finishes normally.
  void Start();
  void Stop();
  bool IsStopped() const { return stopped_; }
  bool CycleRunning() const { return running_; }
  int ReadStatus() const { return readStatus_; }
  int CyclesStarted() const { return cyclesStarted_; }

  // Read at each tick for the next cycle.
  void SetLink(const LinkSettings& link) { link_ = link; }
  void SetAddress(uint8_t address) { address_ = address; }
  // The next cycle (with READ_RTC) writes the PC's time to the board.
  void RequestClockWrite();
  void SetPeriodMs(int ms) { timer_.setInterval(ms); }

  // Polling threads alive in the process (ended ones excluded).
  static int ThreadsAlive();

 signals:
  void StatusChanged(int readStatus);
  // The records as the cycle left them (a copy: the window owns it).
  void CycleEnded(int readStatus, std::shared_ptr<const mt::PollRecords> records);
  // The cycle's thread has ended and the port-busy flag is free again.
  void CycleFinished();

 private:
  struct Shared;
  void Tick();
  void OnWorkerDone();

  QTimer timer_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  LinkSettings link_;
  uint8_t address_ = 0;
  bool stopped_ = true;
  bool running_ = false;
  int readStatus_ = 0;
  int cyclesStarted_ = 0;
};

}  // namespace mt::gui
