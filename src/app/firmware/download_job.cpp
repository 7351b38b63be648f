#include "app/firmware/download_job.h"

#include "app/shell/job_runner.h"
#include "core/comm/delay.h"
#include "core/comm/port_busy.h"

namespace mt::gui {

UpgradeJobOutcome RunUpgradeJob(const UpgradeJobRequest& request, const HexImage& image, JobContext& ctx) {
  // The port is looked at every 20 ms, as long as the limit allows.
  while (!TryMarkPortBusy()) {
    if (ctx.IsCancelled()) return {UpgradeJobEnd::kCancelledWaiting, kDownloadCancelled};
    if (TickMs() - request.pressedAtMs > request.waitLimitMs) return {UpgradeJobEnd::kPortOccupied, kDownloadFailed};
    Delay(20);
  }
  if (request.started) ctx.Post(request.started);
  const uint32_t result =
      BootDownload(request.download, image, [&ctx](int percent) { ctx.ReportProgress(percent); }, &ctx.Cancel());
  return {UpgradeJobEnd::kDownloaded, result};
}

}  // namespace mt::gui
