#pragma once
// The two boot-loader downloads. Each asks the running firmware to jump to
// its boot loader (register 0x02 <- 0x4D71, twice), switches the line to the
// boot loader's speed, shakes hands, sends the image block by block with
// acknowledgement and retries, ends with the closing packets, and returns
// one outcome. Progress goes to the callback (0..100) from the calling
// thread.
//
// The downloads run over an open line (the link for bytes, the line control
// for speed, parity and drain); BootDownload is the whole job and takes the
// port through a PortSession, closing it and freeing the flag on every path.
// The cancel token is checked between packets (before each handshake
// attempt, each block and the closing packets): a cancelled download ends
// with kCancelled. A failed or cancelled download leaves the board in its
// boot loader; the next download starts again with the enter-boot-loader
// write.
#include <cstdint>
#include <functional>
#include <string>

#include "core/comm/cancel_token.h"
#include "core/comm/line_control.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/firmware/chip_family.h"
#include "core/firmware/hex_image.h"

namespace mt {

// The download's result codes (the upgrade dialog's numbers, then the tool's own).
enum class [[nodiscard]] DownloadResult : uint32_t {
  kComplete = 0,
  kPortError = 1,    // the serial port could not be opened
  kFailed = 2,       // a send failed, or the retries ran out
  kUnsupported = 3,  // the family has no download procedure in this protocol
  kCancelled = 4,    // stopped between packets: the board stays in its boot loader
  kPortBusy = 5,     // another job held the port for the whole wait
};

// Where a failed download stopped.
enum class DownloadStage { kNone, kHandshake, kBlock, kEnd };

struct [[nodiscard]] DownloadOutcome {
  DownloadResult result = DownloadResult::kFailed;
  DownloadStage stage = DownloadStage::kNone;
  uint32_t block = 0;  // with kBlock: the block that was not accepted
  TransactionError error = TransactionError::kNone;  // why the last attempt failed
  constexpr operator DownloadResult() const { return result; }
};

// How long the upgrade waits for a busy port.
inline constexpr int kUpgradePortWaitMs = 5000;

struct DownloadRequest {
  LinkSettings link;          // port, link baud rate, parity, stop bits
  uint8_t address = 0;        // device address for the enter-boot-loader write
  uint32_t bootBaud = 38400;  // the boot loader's line speed (9600, 19200 or 38400)
  ChipFamily family = ChipFamily::kAvr;
};

using DownloadProgress = std::function<void(int percent)>;

// Sum-checked protocol (families 0, 1, 2), over an open line.
DownloadOutcome SumBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& request,
                                const HexImage& image, const DownloadProgress& progress = {},
                                const CancelToken* cancel = nullptr);
// CRC protocol (families 3, 4, 5), over an open line.
DownloadOutcome CrcBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& request,
                                const HexImage& image, const DownloadProgress& progress = {},
                                const CancelToken* cancel = nullptr);
// The download of the family's protocol over an open line; an unknown
// family gives kUnsupported without sending anything.
DownloadOutcome RunBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& request,
                                const HexImage& image, const DownloadProgress& progress = {},
                                const CancelToken* cancel = nullptr);
// The whole job: an unknown family gives kUnsupported without touching the
// port; otherwise a PortSession (the configured stop bits) waits for the
// port at most `waitLimitMs`, and the family's download runs on it.
DownloadOutcome BootDownload(const DownloadRequest& request, const HexImage& image,
                             const DownloadProgress& progress = {}, const CancelToken* cancel = nullptr,
                             int waitLimitMs = kUpgradePortWaitMs);

// Where and why a download failed ("block 12: the board answered with its
// error status"); "" when nothing failed.
std::string DownloadFailureText(const DownloadOutcome& outcome, Language lang);

}  // namespace mt
