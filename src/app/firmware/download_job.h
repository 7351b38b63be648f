#pragma once
// The upgrade dialog's board job, run on the job runner's worker thread:
// the core's download (BootDownload, through the board-job runner), waiting
// for the port-busy flag until the dialog's limit (counted from the press of
// the download button), with progress and the cancel token. The runner
// closes the port and frees the flag on every path.
#include <cstdint>
#include <functional>

#include "core/comm/board_job.h"
#include "core/firmware/boot_download.h"
#include "core/firmware/hex_image.h"

namespace mt::gui {

class JobContext;

struct UpgradeJobRequest {
  DownloadRequest download;
  int64_t pressedAtMs = 0;        // TickMs() of the button press
  int waitLimitMs = JobInfo(BoardJobKind::kDownload).waitLimitMs;
  std::function<void()> started;  // runs on the window thread once the port is taken
};

DownloadResult RunUpgradeJob(const UpgradeJobRequest& request, const HexImage& image, JobContext& ctx);

}  // namespace mt::gui
