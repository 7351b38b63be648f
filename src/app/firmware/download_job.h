#pragma once
// The upgrade dialog's board job, run on the job runner's worker thread:
// wait for the port-busy flag until the dialog's limit (counted from the
// press of the download button), take it, and run the chip family's
// download with progress and the cancel token. The download closes the
// port and frees the flag on every path.
#include <cstdint>
#include <functional>

#include "core/comm/link_settings.h"
#include "core/firmware/boot_download.h"
#include "core/firmware/hex_image.h"

namespace mt::gui {

class JobContext;


enum class UpgradeJobEnd {
  kDownloaded,        // the download ran; its DownloadResult says how it ended
  kPortOccupied,      // the port stayed busy for the whole wait: nothing sent
  kCancelledWaiting,  // cancelled before the port was free: nothing sent
};

struct UpgradeJobOutcome {
  UpgradeJobEnd end = UpgradeJobEnd::kPortOccupied;
  uint32_t result = static_cast<uint32_t>(DownloadResult::kFailed);  // a DownloadResult's number
};

struct UpgradeJobRequest {
  DownloadRequest download;
  int64_t pressedAtMs = 0;         // TickMs() of the button press
  int waitLimitMs = kUpgradePortWaitMs;
  std::function<void()> started;   // runs on the window thread once the port is taken
};

UpgradeJobOutcome RunUpgradeJob(const UpgradeJobRequest& request, const HexImage& image, JobContext& ctx);

}  // namespace mt::gui
