#pragma once
// The longest gap between two turns of the window's event loop while it
// runs: a page stays usable only if its serial work never runs on the
// window's thread. Shared by the desktop pages' benchmarks.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace mt::bench {

class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  qint64 Stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed());
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

}  // namespace mt::bench
