#include "core/comm/transactions.h"

#include <algorithm>
#include <array>

#include "core/comm/byte_order.h"
#include "core/comm/crc16.h"
#include "core/comm/delay.h"
#include "core/comm/frame.h"
#include "core/comm/trace.h"

namespace mt {
namespace {

constexpr int kAttemptsRead = 3;
constexpr int kAttemptsWriteBlock = 3;
constexpr int kPauseBeforeRequestMs = 20;
// How long one read may wait while a cancel token is watched.
constexpr int kCancelSliceMs = 100;

using E = TransactionError;

constexpr TransactionResult Ok() { return {}; }
constexpr TransactionResult Fail(TransactionError error) { return {error}; }

TransactionResult Collect(SerialLink& port, std::vector<uint8_t>& reply, size_t target, int64_t deadline,
                          const CancelToken* cancel) {
  const TransactionResult result = CollectBytes(port, reply, target, deadline, cancel);
  if (result) TraceBytes("RX", reply);
  return result;
}

// Every request starts on a clean line: bytes still waiting from an earlier
// exchange (a reply that came after its deadline, the rest of a reply that
// was given up, junk) would otherwise be read as this request's reply: a
// late reply to one register taken as the value of the next, or as the
// acknowledgement of a leave from the setting mode the board never answered.
bool Send(SerialLink& port, const std::vector<uint8_t>& frame) {
  port.DiscardInput();
  TraceBytes("TX", frame);
  return port.Write(frame.data(), frame.size());
}

bool StatusError(const std::vector<uint8_t>& reply) { return (reply[3] & kStatusErrorBit) != 0; }

// The error of a complete register reply laid out with `m` data bytes.
TransactionResult CheckReply(const std::vector<uint8_t>& reply, size_t m) {
  if (StatusError(reply)) return Fail(E::kErrorStatus);
  return ReplyChecksumMatches(reply, m) ? Ok() : Fail(E::kChecksum);
}

TransactionResult WriteAttempt(SerialLink& port, const std::vector<uint8_t>& request, const CancelToken* cancel) {
  Delay(kPauseBeforeRequestMs);
  if (!Send(port, request)) return Fail(LineError(port, E::kWriteFailed));
  std::vector<uint8_t> reply;
  if (auto r = Collect(port, reply, 8, TickMs() + 2000, cancel); !r) return r;
  return CheckReply(reply, 0);
}

}  // namespace

TransactionResult CollectBytes(SerialLink& port, std::vector<uint8_t>& reply, size_t target, int64_t deadline,
                               const CancelToken* cancel) {
  std::array<uint8_t, 512> scratch{};
  while (reply.size() < target) {
    if (IsCancelled(cancel)) return Fail(E::kCancelled);
    // A line that went away brings no more bytes: say so now, not at the deadline.
    if (port.Loss() != LineLoss::kNone) return Fail(LineError(port, E::kNoReply));
    const int64_t remaining = deadline - TickMs();
    if (remaining <= 0) return Fail(E::kNoReply);
    const size_t want = std::min(target - reply.size(), scratch.size());
    const int64_t wait = cancel ? std::min<int64_t>(remaining, kCancelSliceMs) : remaining;
    const size_t got = port.ReadFor(scratch.data(), want, static_cast<int>(wait));
    reply.insert(reply.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return Ok();
}

TransactionResult ReadWord(SerialLink& port, uint8_t address, uint8_t reg, uint16_t& value,
                           const CancelToken* cancel) {
  const auto request = BuildReadRequest(address, reg);
  TransactionResult last;
  for (int attempt = 0; attempt < kAttemptsRead; ++attempt) {
    Delay(kPauseBeforeRequestMs);
    if (!Send(port, request)) {
      last = Fail(LineError(port, E::kWriteFailed));
      continue;
    }
    std::vector<uint8_t> reply;
    last = Collect(port, reply, 10, TickMs() + 500, cancel);
    if (last.error == E::kCancelled) return last;
    if (!last) continue;
    // The reply is taken as two data bytes whatever its length byte says.
    if (!(last = CheckReply(reply, 2))) continue;
    value = ReadBe16(&reply[5]);
    return Ok();
  }
  return last;
}

TransactionResult ReadBlock(SerialLink& port, uint8_t address, uint8_t reg, std::vector<uint8_t>& out,
                            const CancelToken* cancel) {
  const auto request = BuildReadRequest(address, reg);
  TransactionResult last;
  for (int attempt = 0; attempt < kAttemptsRead; ++attempt) {
    Delay(kPauseBeforeRequestMs);
    if (!Send(port, request)) {
      last = Fail(LineError(port, E::kWriteFailed));
      continue;
    }
    std::vector<uint8_t> reply;
    last = Collect(port, reply, 5, TickMs() + 2000, cancel);
    if (last.error == E::kCancelled) return last;
    if (!last) continue;
    const size_t m = reply[4];
    if (m > kMaxReplyData) {
      last = Fail(E::kLengthBeyondLimit);
      continue;
    }
    last = Collect(port, reply, m + 8, TickMs() + 1000, cancel);
    if (last.error == E::kCancelled) return last;
    if (!last) continue;
    if (!(last = CheckReply(reply, m))) continue;
    out.assign(reply.begin() + 4, reply.begin() + 5 + static_cast<std::ptrdiff_t>(m));
    return Ok();
  }
  return last;
}

TransactionResult WriteWord(SerialLink& port, uint8_t address, uint8_t reg, uint16_t value,
                            const CancelToken* cancel) {
  return WriteAttempt(port, BuildWordWriteRequest(address, reg, value), cancel);
}

TransactionResult WriteBlock(SerialLink& port, uint8_t address, uint8_t reg, std::span<const uint8_t> counted,
                             const CancelToken* cancel) {
  if (counted.empty()) return Fail(E::kWriteFailed);
  size_t n = std::min<size_t>(static_cast<size_t>(counted[0]) + 1, kMaxWriteData);
  n = std::min(n, counted.size());
  const auto request = BuildRequest(address, kCommandWrite, reg, counted.first(n));
  TransactionResult last;
  for (int attempt = 0; attempt < kAttemptsWriteBlock; ++attempt) {
    last = WriteAttempt(port, request, cancel);
    // Done, refused by the board, or cancelled: no further attempt.
    if (last || last.error == E::kErrorStatus || last.error == E::kCancelled) return last;
  }
  return last;
}

TransactionResult EnterSettingMode(SerialLink& port, uint8_t address) {
  return WriteWord(port, address, kRegEnterSetting, kEnterSettingValue);
}

TransactionResult LeaveSettingMode(SerialLink& port, uint8_t address, bool store) {
  // The board knows nothing of a dropped network connection and stays in
  // its setting mode: a leave without storing comes back once to take it
  // out (a converter accepts a new connection; a pulled adapter does not).
  if (!store && port.Loss() != LineLoss::kNone) (void)port.Reconnect();
  return WriteWord(port, address, kRegLeaveSetting, store ? kLeaveAndStore : kLeaveWithoutStoring);
}

std::vector<uint8_t> LegacyAllRequest() {
  return {kLegacyStart, kLegacyReplyMarker, 0x01, 0x00, 0xFF, 0x00, '\r', '\n'};
}

TransactionResult LegacyAllRead(SerialLink& port, std::vector<uint8_t>& out, const CancelToken* cancel) {
  if (!Send(port, LegacyAllRequest())) return Fail(LineError(port, E::kWriteFailed));
  std::vector<uint8_t> reply;
  if (auto r = Collect(port, reply, 5, TickMs() + 500, cancel); !r) return r;
  const size_t length = std::min<size_t>(ReadBe16(&reply[3]), kLegacyMaxPayload);
  if (auto r = Collect(port, reply, length + 9, TickMs() + 1500, cancel); !r) return r;
  if (reply[1] != kLegacyReplyMarker) return Fail(E::kChecksum);
  // Marker, count, length and payload, then the checksum.
  if (!ChecksumMatches(std::span(reply).subspan(1, length + 6))) return Fail(E::kChecksum);
  if (reply[7 + length] != '\r' || reply[8 + length] != '\n') return Fail(E::kChecksum);
  out = std::move(reply);
  return Ok();
}

std::vector<uint8_t> ParallelRequest(uint8_t unit, uint8_t function, uint16_t start, uint16_t end) {
  std::vector<uint8_t> request = {unit, function};
  AppendBe16(request, start);
  AppendBe16(request, end);
  AppendBe16(request, 0);
  AppendCrc16(request, 0, CrcOrder::kLowFirst);
  return request;
}

TransactionResult ParallelRead(SerialLink& port, uint8_t unit, uint8_t function, uint16_t start, uint16_t end,
                               std::vector<uint8_t>& out, const CancelToken* cancel) {
  if (!Send(port, ParallelRequest(unit, function, start, end))) return Fail(LineError(port, E::kWriteFailed));
  std::vector<uint8_t> reply;
  if (auto r = Collect(port, reply, 8, TickMs() + 1500, cancel); !r) return r;
  const size_t length = ReadBe16(&reply[6]);
  if (length > kParallelMaxData) return Fail(E::kLengthBeyondLimit);
  if (auto r = Collect(port, reply, length + 10, TickMs() + 1500, cancel); !r) return r;
  if (!Crc16Matches(std::span(reply).first(length + 10), CrcOrder::kLowFirst)) return Fail(E::kChecksum);
  out.assign(reply.begin() + 1, reply.begin() + 8 + static_cast<std::ptrdiff_t>(length));
  return Ok();
}

}  // namespace mt
