/*
 * Wraps the core parameter read and write for the page's worker thread. Each opens a board-job
 * session of the matching kind on the target's link and packs the outcome, the read set and any
 * read-back into result structs for the page's completion handlers.
 */
#include "app/parameters/parameter_jobs.h"

namespace mt::gui {

ReadJobResult RunReadJob(const BoardTarget& target, const JobHooks& hooks) {
  ReadJobResult out;
  out.result = RunParameterRead(SessionFor(BoardJobKind::kParameterRead, target.link), target.address, target.afe,
                                out.set, hooks);
  return out;
}

WriteJobResult RunWriteJob(const BoardTarget& target, const ParameterSet& set, bool verify, const JobHooks& hooks,
                           const ProgressFn& readProgress) {
  WriteJobResult out;
  out.verifyAsked = verify;
  // The read-back's progress callback is set before the write starts, because the core reports
  // through it while verifying. The read-back itself is passed only when verify is asked.
  out.readBack.progress = readProgress;
  out.result = RunParameterWrite(SessionFor(BoardJobKind::kParameterWrite, target.link), target.address, target.afe,
                                 set, hooks, verify ? &out.readBack : nullptr);
  out.readBack.progress = nullptr;  // it reported on the job's thread; nothing reports after the job
  return out;
}

}  // namespace mt::gui
