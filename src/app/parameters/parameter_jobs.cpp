#include "app/parameters/parameter_jobs.h"

namespace mt::gui {

ReadJobResult RunReadJob(const BoardTarget& target, const CancelToken* cancel, const ProgressFn& progress) {
  ReadJobResult result;
  PortSession session;
  result.open = session.Open(target.link, kReadPortWaitMs, cancel, StopBitsChoice::kConfigured);
  if (result.open != SessionOpen::kOpen) return result;
  result.outcome = ReadParameters(session.Link(), target.address, target.afe, result.set, progress);
  return result;
}

WriteJobResult RunWriteJob(const BoardTarget& target, const ParameterSet& set, bool verify, const CancelToken* cancel,
                           const ProgressFn& writeProgress, const ProgressFn& readProgress) {
  WriteJobResult result;
  result.verifyAsked = verify;
  PortSession session;
  result.open = session.Open(target.link, kWritePortWaitMs, cancel, StopBitsChoice::kConfigured);
  if (result.open != SessionOpen::kOpen) return result;
  result.outcome = WriteParameters(session.Link(), target.address, target.afe, set, writeProgress);
  if (result.outcome != ParameterOutcome::kDone || !verify || IsCancelled(cancel)) return result;
  if (readProgress) readProgress(0);
  result.readBack = ReadParameters(session.Link(), target.address, target.afe, result.back, readProgress);
  return result;
}

}  // namespace mt::gui
