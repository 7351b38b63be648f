#pragma once
// The two boot-loader downloads. Each opens the port from the link settings,
// asks the running firmware to jump to its boot loader (register 0x02 <-
// 0x4D71, twice), switches the line to the boot loader's speed, shakes
// hands, sends the image block by block with acknowledgement and retries,
// ends with the closing packets, and returns one result code. Progress goes
// to the callback (0..100) from the calling thread.
//
// The caller has marked the port busy; every path closes the port and
// releases the port-busy flag before returning. A failed download leaves
// the board in its boot loader; the next download starts again with the
// enter-boot-loader write.
#include <cstdint>
#include <functional>

#include "core/comm/cancel_token.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_port.h"
#include "core/firmware/chip_family.h"
#include "core/firmware/hex_image.h"

namespace mt {

enum DownloadResult : uint32_t {
  kDownloadComplete = 0,
  kDownloadPortError = 1,   // the serial port could not be opened
  kDownloadFailed = 2,      // a send failed, or the retries ran out
  kDownloadUnsupported = 3, // the family has no download procedure in this protocol
  kDownloadCancelled = 4,   // stopped on request between packets; the board waits in its boot loader
};

struct DownloadRequest {
  LinkSettings link;          // port, link baud rate, parity, stop bits
  uint8_t address = 0;        // device address for the enter-boot-loader write
  uint32_t bootBaud = 38400;  // the boot loader's line speed (9600, 19200 or 38400)
  ChipFamily family = 0;
};

using DownloadProgress = std::function<void(int percent)>;

// Every download takes an optional cancel token, checked between packets
// (before each handshake attempt and each block): a cancelled download ends
// with kDownloadCancelled, the port closed and the flag free.

// Sum-checked protocol (families 0, 1, 2).
uint32_t SumBootDownload(const DownloadRequest& request, const HexImage& image,
                         const DownloadProgress& progress = {},
                         const CancelToken* cancel = nullptr);
uint32_t SumBootDownload(SerialPort& port, const DownloadRequest& request, const HexImage& image,
                         const DownloadProgress& progress = {},
                         const CancelToken* cancel = nullptr);
// CRC protocol (families 3, 4, 5).
uint32_t CrcBootDownload(const DownloadRequest& request, const HexImage& image,
                         const DownloadProgress& progress = {},
                         const CancelToken* cancel = nullptr);
uint32_t CrcBootDownload(SerialPort& port, const DownloadRequest& request, const HexImage& image,
                         const DownloadProgress& progress = {},
                         const CancelToken* cancel = nullptr);
// The download of the family's protocol; an unknown family gives
// kDownloadUnsupported without touching the port.
uint32_t BootDownload(const DownloadRequest& request, const HexImage& image, const DownloadProgress& progress = {},
                         const CancelToken* cancel = nullptr);

}  // namespace mt
