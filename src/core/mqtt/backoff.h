#pragma once
// The wait before the next attempt to reach the broker: doubling from
// `first` up to `limit`, back to `first` after a success.
#include <chrono>

namespace mt {

class Backoff {
 public:
  using Duration = std::chrono::milliseconds;
  explicit Backoff(Duration first = Duration(500), Duration limit = Duration(30000)) : first_(first), limit_(limit) {}

  // The wait after one more failure.
  Duration Next() {
    const Duration wait = next_.count() == 0 ? first_ : next_;
    next_ = wait * 2 > limit_ ? limit_ : wait * 2;
    return wait;
  }
  void Reset() { next_ = Duration(0); }

 private:
  Duration first_, limit_;
  Duration next_{0};
};

}  // namespace mt
