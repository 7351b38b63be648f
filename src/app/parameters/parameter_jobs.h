#pragma once
// The parameter page's board jobs, as they run on the page's runner: each
// owns the serial line through a port session for its whole run (waiting
// for the port with the page's limit), reads or writes the set, and leaves
// the board out of its setting mode on every path. Plain functions: they
// show nothing and run on a worker thread.
#include <cstdint>
#include <functional>
#include <string>

#include "app/shell/board_target.h"
#include "core/comm/cancel_token.h"
#include "core/comm/link_settings.h"
#include "core/comm/port_session.h"
#include "core/parameters/parameter_ops.h"
#include "core/parameters/parameter_set.h"

namespace mt::gui {

// How long a read and a write wait for another job to free the port.
inline constexpr int kReadPortWaitMs = 3000;
inline constexpr int kWritePortWaitMs = 5000;

struct ReadJobResult {
  SessionOpen open = SessionOpen::kCancelled;
  ParameterOutcome outcome = ParameterOutcome::kFailed;  // when open is kOpen
  ParameterSet set;                                      // the board's set when outcome is kDone
  bool Done() const { return open == SessionOpen::kOpen && outcome == ParameterOutcome::kDone; }
};

// Reads the whole set (progress positions as the page's bar takes them).
ReadJobResult RunReadJob(const BoardTarget& target, const CancelToken* cancel, const ProgressFn& progress);

struct WriteJobResult {
  SessionOpen open = SessionOpen::kCancelled;
  ParameterOutcome outcome = ParameterOutcome::kFailed;  // of the write, when open is kOpen
  bool verifyAsked = false;
  ParameterOutcome readBack = ParameterOutcome::kFailed; // of the read-back, when the write was done and verify asked
  ParameterSet back;                                     // the set read back when readBack is kDone
  bool Written() const { return open == SessionOpen::kOpen && outcome == ParameterOutcome::kDone; }
};

// Writes and stores `set`; with `verify`, reads the set back in the same
// session. `writeProgress` takes the write bar's positions, then
// `readProgress` the read-back's (0 first, when the read-back starts).
WriteJobResult RunWriteJob(const BoardTarget& target, const ParameterSet& set, bool verify, const CancelToken* cancel,
                           const ProgressFn& writeProgress, const ProgressFn& readProgress);

}  // namespace mt::gui
