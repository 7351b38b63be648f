#pragma once
// The two boot-loader downloads. Each asks the running firmware to jump to
// its boot loader (register 0x02 <- 0x4D71, twice), switches the line to the
// boot loader's speed, shakes hands, sends the image block by block with
// acknowledgement and retries, ends with the closing packets, and returns
// one outcome. Progress goes to the callback (0..100) from the calling
// thread.
//
// The downloads run over an open line (the link for bytes, the line control
// for speed, parity and drain); BootDownload is the whole job, through the
// board-job runner, which closes the port and frees the flag on every path.
// The cancel token is checked between packets (before each handshake
// attempt, each block and the closing packets): a cancelled download ends
// with kCancelled. A failed or cancelled download leaves the board in its
// boot loader; the next download starts again with the enter-boot-loader
// write.
#include <cstdint>
#include <functional>
#include <string>

#include "core/comm/board_job.h"
#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/line_control.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/firmware/chip_family.h"
#include "core/firmware/hex_image.h"

namespace mt {

// How a download ended.
enum class [[nodiscard]] DownloadOutcome : uint8_t {
  kDone,
  kFailed,           // the image does not hold the blocks it claims: nothing sent
  kHandshakeFailed,  // the boot loader never answered the handshake (or it could not be sent)
  kBlockFailed,      // a block was not accepted after its retries (the failure's `reg` is its number)
  kEndFailed,        // the closing packets could not be sent
  kUnsupported,      // the family has no download procedure in this protocol
  kPortBusy,         // another job held the port for the whole wait
  kPortError,        // the serial port could not be opened
  kCancelled,        // stopped between packets: the board stays in its boot loader
};
// The outcome with the last attempt's error (for kBlockFailed, at its block).
using DownloadResult = Result<DownloadOutcome>;
// The upgrade dialog's result number, as bmsctl's JSON ("result") has
// always given it: 0 complete, 1 port not opened, 2 failed, 3 unsupported,
// 4 cancelled, 5 port busy. For display only.
int DownloadCode(DownloadOutcome outcome);

struct DownloadRequest {
  LinkSettings link;          // port, link baud rate, parity, stop bits
  uint8_t address = 0;        // device address for the enter-boot-loader write
  uint32_t bootBaud = 38400;  // the boot loader's line speed (9600, 19200 or 38400)
  ChipFamily family = ChipFamily::kAvr;
};

// Progress 0..100.
using DownloadProgress = ProgressFn;

// Sum-checked protocol (families 0, 1, 2), over an open line.
DownloadResult SumBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& request,
                               const HexImage& image, const DownloadProgress& progress = {},
                               const CancelToken* cancel = nullptr);
// CRC protocol (families 3, 4, 5), over an open line.
DownloadResult CrcBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& request,
                               const HexImage& image, const DownloadProgress& progress = {},
                               const CancelToken* cancel = nullptr);
// The download of the family's protocol over an open line; an unknown
// family gives kUnsupported without sending anything.
DownloadResult RunBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& request,
                               const HexImage& image, const DownloadProgress& progress = {},
                               const CancelToken* cancel = nullptr);
// The whole job as the upgrade dialog and bmsctl run it: an unknown family
// gives kUnsupported without touching the port; otherwise the board-job
// runner (SessionFor(BoardJobKind::kDownload, request.link): the configured
// stop bits) waits for the port at most `waitLimitMs` (-1: the table's
// wait), and the family's download runs on it.
DownloadResult BootDownload(const DownloadRequest& request, const HexImage& image, const JobHooks& hooks = {},
                            int waitLimitMs = -1);

// Where and why a download failed ("block 12: the board answered with its
// error status"); "" when nothing failed.
std::string DownloadFailureText(const DownloadResult& result, Language lang);

}  // namespace mt
