#pragma once
// The parameter page's board jobs as they run on the page's runner: the
// core's read and write (through the board-job runner, so the line is
// owned for the whole run and the board leaves its setting mode on every
// path), with the runner's cancel token and progress. Plain functions: they
// show nothing and run on a worker thread.
#include "app/shell/board_target.h"
#include "core/comm/board_job.h"
#include "core/parameters/parameter_ops.h"
#include "core/parameters/parameter_set.h"

namespace mt::gui {

struct ReadJobResult {
  ParameterResult result{ParameterOutcome::kCancelled};
  ParameterSet set;  // the board's set when the result is done
  bool Done() const { return result.Done(); }
};

// Reads the whole set (progress positions as the page's bar takes them).
ReadJobResult RunReadJob(const BoardTarget& target, const JobHooks& hooks);

struct WriteJobResult {
  ParameterResult result{ParameterOutcome::kCancelled};  // of the write
  bool verifyAsked = false;
  ParameterReadBack readBack;  // ran when the write was done and verify asked
  bool Written() const { return result.Done(); }
};

// Writes and stores `set`; with `verify`, reads the set back in the same
// session. The hooks' progress takes the write bar's positions, then
// `readProgress` the read-back's (0 first, when the read-back starts).
WriteJobResult RunWriteJob(const BoardTarget& target, const ParameterSet& set, bool verify, const JobHooks& hooks,
                           const ProgressFn& readProgress);

}  // namespace mt::gui
