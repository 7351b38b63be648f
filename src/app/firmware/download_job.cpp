#include "app/firmware/download_job.h"

#include <algorithm>

#include "app/shell/job_runner.h"
#include "core/comm/delay.h"
#include "core/comm/port_session.h"

namespace mt::gui {

UpgradeJobOutcome RunUpgradeJob(const UpgradeJobRequest& request, const HexImage& image, JobContext& ctx) {
  const auto code = [](DownloadResult r) { return static_cast<uint32_t>(r); };
  // The port is looked at every 20 ms, as long as the limit (counted from
  // the button press) allows; the session frees the flag on every path.
  const int64_t left = request.waitLimitMs - (TickMs() - request.pressedAtMs);
  PortSession session;
  switch (session.Open(request.download.link, static_cast<int>(std::max<int64_t>(left, 0)), &ctx.Cancel(),
                       StopBitsChoice::kConfigured)) {
    case SessionOpen::kCancelled: return {UpgradeJobEnd::kCancelledWaiting, code(DownloadResult::kCancelled)};
    case SessionOpen::kOccupied: return {UpgradeJobEnd::kPortOccupied, code(DownloadResult::kFailed)};
    case SessionOpen::kOpenFailed:
      if (request.started) ctx.Post(request.started);
      return {UpgradeJobEnd::kDownloaded, code(DownloadResult::kPortError)};
    case SessionOpen::kOpen: break;
  }
  if (request.started) ctx.Post(request.started);
  const DownloadOutcome result = RunBootDownload(
      session.Link(), session.Line(), request.download, image, [&ctx](int percent) { ctx.ReportProgress(percent); },
      &ctx.Cancel());
  return {UpgradeJobEnd::kDownloaded, code(result.result)};
}

}  // namespace mt::gui
