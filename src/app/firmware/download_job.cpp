#include "app/firmware/download_job.h"

#include <algorithm>

#include "app/shell/job_runner.h"
#include "core/comm/delay.h"

namespace mt::gui {

DownloadResult RunUpgradeJob(const UpgradeJobRequest& request, const HexImage& image, JobContext& ctx) {
  // The port is looked at every 20 ms, as long as the limit (counted from
  // the button press) allows.
  const int64_t left = request.waitLimitMs - (TickMs() - request.pressedAtMs);
  JobHooks hooks = ctx.Hooks();
  if (request.started) hooks.opened = [&ctx, started = request.started] { ctx.Post(started); };
  return BootDownload(request.download, image, hooks, static_cast<int>(std::max<int64_t>(left, 0)));
}

}  // namespace mt::gui
