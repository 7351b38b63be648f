#pragma once
// A job's stop request. The front end (a signal handler, a cancel button, a
// closing window) calls Cancel(); the job checks IsCancelled() at its safe
// points (between transactions, between packets, between records) and ends
// the way its outcome says, leaving the board's setting mode first when it
// had entered it. Safe to call from a signal handler (a lock-free atomic).
#include <atomic>

namespace mt {

class CancelToken {
 public:
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool IsCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  void Reset() { cancelled_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// For callers that take an optional token.
inline bool IsCancelled(const CancelToken* token) { return token && token->IsCancelled(); }

}  // namespace mt
