#pragma once
// Blocking register transactions with the board. Each returns a
// TransactionResult after its attempts: true on success, else the error of
// its last attempt (no reply, checksum, error status, length beyond the
// limit, write failed). None shows anything and none closes the port.
//
// The optional cancel token ends a transaction while it waits for a reply
// (the error is then kCancelled). Only jobs that may stop in the middle of
// an exchange pass it (the polling cycle); jobs in the board's setting mode
// check their token between transactions instead, so that the leave is not
// confused by a late reply.
//
// Counted buffers: ReadBlock delivers out[0] = m followed by the m data bytes;
// WriteBlock takes counted[0] = c followed by c bytes and sends the whole
// counted buffer (count byte included) as the frame's data.
#include <cstdint>
#include <span>
#include <vector>

#include "core/comm/cancel_token.h"
#include "core/comm/registers.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"

namespace mt {

// Device address: 0 master, 1..15 slaves, 16 all packs (old protocol),
// 17 all packs (parallel mode).
inline constexpr uint8_t kAddressMaster = 0;
inline constexpr uint8_t kAddressAllLegacy = 16;
inline constexpr uint8_t kAddressAllParallel = 17;
inline constexpr int kDeviceAddressCount = 18;

// Appends what arrives to `reply` until it holds `target` bytes; kNoReply
// when `deadline` (TickMs) passes first, kCancelled when the token is
// cancelled first (checked at least every 100 ms). Short reads are normal.
TransactionResult CollectBytes(SerialLink& port, std::vector<uint8_t>& reply, size_t target, int64_t deadline,
                               const CancelToken* cancel = nullptr);

// 3 attempts; all 10 reply bytes within 500 ms of the send.
TransactionResult ReadWord(SerialLink& port, uint8_t address, uint8_t reg, uint16_t& value,
                           const CancelToken* cancel = nullptr);
// 3 attempts; 5 header bytes within 2000 ms, the rest within 1000 ms more;
// a declared length above 100 fails the attempt.
TransactionResult ReadBlock(SerialLink& port, uint8_t address, uint8_t reg, std::vector<uint8_t>& out,
                            const CancelToken* cancel = nullptr);
// 1 attempt; the 8-byte reply within 2000 ms; status bit 7 fails.
TransactionResult WriteWord(SerialLink& port, uint8_t address, uint8_t reg, uint16_t value,
                            const CancelToken* cancel = nullptr);
// 3 attempts; a reply with status bit 7 ends at once with failure.
TransactionResult WriteBlock(SerialLink& port, uint8_t address, uint8_t reg, std::span<const uint8_t> counted,
                             const CancelToken* cancel = nullptr);

// Setting mode: enter (0x00 <- 0x6B2E), leave storing (0x01 <- 0x2828) or
// leave without storing (0x01 <- 0x0000); a leave without storing on a line
// that went away first tries once to bring the line back (a converter).
TransactionResult EnterSettingMode(SerialLink& port, uint8_t address);
TransactionResult LeaveSettingMode(SerialLink& port, uint8_t address, bool store);

// Old all-packs query: one attempt, no pause before it. On success `out`
// holds the whole reply (L + 9 bytes, L clipped to 500).
inline constexpr uint8_t kLegacyStart = ':';
inline constexpr uint8_t kLegacyReplyMarker = 0xFF;  // offset 1 of the request and of a good reply
inline constexpr size_t kLegacyMaxPayload = 500;
inline constexpr size_t kLegacyEntrySize = 34;
TransactionResult LegacyAllRead(SerialLink& port, std::vector<uint8_t>& out, const CancelToken* cancel = nullptr);
std::vector<uint8_t> LegacyAllRequest();

// Parallel-mode query: one attempt, no pause. On success `out` holds reply
// bytes 1 .. 7 + L, so out[5..6] is the length and the data start at out[7].
inline constexpr size_t kParallelMaxData = 150;
// The polling cycle's queries: unit 1; function 0x43 reads the bank's
// registers 0..8, function 0x44 the bank's header (0..60) and each pack's
// 66 registers from 60 + 66 * pack.
inline constexpr uint8_t kParallelUnit = 1;
inline constexpr uint8_t kParallelBankFunction = 0x43;
inline constexpr uint8_t kParallelPacksFunction = 0x44;
inline constexpr uint16_t kParallelBankRegisters = 8;
inline constexpr uint16_t kParallelHeaderRegisters = 60;
inline constexpr uint16_t kParallelPackRegisters = 66;
constexpr uint16_t ParallelPackStart(size_t pack) {
  return static_cast<uint16_t>(kParallelHeaderRegisters + kParallelPackRegisters * pack);
}
TransactionResult ParallelRead(SerialLink& port, uint8_t unit, uint8_t function, uint16_t start, uint16_t end,
                               std::vector<uint8_t>& out, const CancelToken* cancel = nullptr);
std::vector<uint8_t> ParallelRequest(uint8_t unit, uint8_t function, uint16_t start, uint16_t end);

}  // namespace mt
