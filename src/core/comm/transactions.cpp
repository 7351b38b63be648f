#include "core/comm/transactions.h"

#include <algorithm>
#include <array>

#include "core/comm/crc16.h"
#include "core/comm/delay.h"
#include "core/comm/frame.h"
#include "core/comm/trace.h"

namespace mt {
namespace {

constexpr int kAttemptsRead = 3;
constexpr int kAttemptsWriteBlock = 3;
constexpr int kPauseBeforeRequestMs = 20;

bool Collect(SerialLink& port, std::vector<uint8_t>& reply, size_t target, int64_t deadline) {
  if (!CollectBytes(port, reply, target, deadline)) return false;
  TraceBytes("RX", reply);
  return true;
}

bool Send(SerialLink& port, const std::vector<uint8_t>& frame) {
  TraceBytes("TX", frame);
  return port.Write(frame.data(), frame.size());
}

// Checksum of a reply laid out with `m` data bytes, whatever its length byte says.
bool ChecksumWithLength(const std::vector<uint8_t>& reply, size_t m) {
  if (reply.size() < m + 8) return false;
  const uint16_t sum = FrameChecksum(std::span(reply).subspan(1, m + 4));
  return reply[5 + m] == static_cast<uint8_t>(sum >> 8) &&
         reply[6 + m] == static_cast<uint8_t>(sum & 0xFF);
}

bool StatusError(const std::vector<uint8_t>& reply) { return (reply[3] & kStatusErrorBit) != 0; }

enum class WriteOutcome { kDone, kRetry, kFailNow };

WriteOutcome WriteAttempt(SerialLink& port, const std::vector<uint8_t>& request) {
  Delay(kPauseBeforeRequestMs);
  if (!Send(port, request)) return WriteOutcome::kRetry;
  std::vector<uint8_t> reply;
  if (!Collect(port, reply, 8, TickMs() + 2000)) return WriteOutcome::kRetry;
  if (StatusError(reply)) return WriteOutcome::kFailNow;
  return ChecksumWithLength(reply, 0) ? WriteOutcome::kDone : WriteOutcome::kRetry;
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

bool CollectBytes(SerialLink& port, std::vector<uint8_t>& reply, size_t target, int64_t deadline) {
  std::array<uint8_t, 512> scratch{};
  while (reply.size() < target) {
    const int64_t remaining = deadline - TickMs();
    if (remaining <= 0) return false;
    const size_t want = std::min(target - reply.size(), scratch.size());
    const size_t got = port.ReadFor(scratch.data(), want, static_cast<int>(remaining));
    reply.insert(reply.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return true;
}

bool ReadWord(SerialLink& port, uint8_t address, uint8_t reg, uint16_t& value) {
  const auto request = BuildReadRequest(address, reg);
  for (int attempt = 0; attempt < kAttemptsRead; ++attempt) {
    Delay(kPauseBeforeRequestMs);
    if (!Send(port, request)) continue;
    std::vector<uint8_t> reply;
    if (!Collect(port, reply, 10, TickMs() + 500)) continue;
    // The reply is taken as two data bytes whatever its length byte says.
    if (StatusError(reply) || !ChecksumWithLength(reply, 2)) continue;
    value = Be16(&reply[5]);
    return true;
  }
  return false;
}

bool ReadBlock(SerialLink& port, uint8_t address, uint8_t reg, std::vector<uint8_t>& out) {
  const auto request = BuildReadRequest(address, reg);
  for (int attempt = 0; attempt < kAttemptsRead; ++attempt) {
    Delay(kPauseBeforeRequestMs);
    if (!Send(port, request)) continue;
    std::vector<uint8_t> reply;
    if (!Collect(port, reply, 5, TickMs() + 2000)) continue;
    const size_t m = reply[4];
    if (m > kMaxReplyData) continue;
    if (!Collect(port, reply, m + 8, TickMs() + 1000)) continue;
    if (StatusError(reply) || !ChecksumWithLength(reply, m)) continue;
    out.assign(reply.begin() + 4, reply.begin() + 5 + static_cast<std::ptrdiff_t>(m));
    return true;
  }
  return false;
}

bool WriteWord(SerialLink& port, uint8_t address, uint8_t reg, uint16_t value) {
  return WriteAttempt(port, BuildWordWriteRequest(address, reg, value)) == WriteOutcome::kDone;
}

bool WriteBlock(SerialLink& port, uint8_t address, uint8_t reg, std::span<const uint8_t> counted) {
  if (counted.empty()) return false;
  size_t n = std::min<size_t>(static_cast<size_t>(counted[0]) + 1, kMaxWriteData);
  n = std::min(n, counted.size());
  const auto request = BuildRequest(address, kCommandWrite, reg, counted.first(n));
  for (int attempt = 0; attempt < kAttemptsWriteBlock; ++attempt) {
    switch (WriteAttempt(port, request)) {
      case WriteOutcome::kDone: return true;
      case WriteOutcome::kFailNow: return false;
      case WriteOutcome::kRetry: break;
    }
  }
  return false;
}

bool EnterSettingMode(SerialLink& port, uint8_t address) {
  return WriteWord(port, address, kRegEnterSetting, kEnterSettingValue);
}

bool LeaveSettingMode(SerialLink& port, uint8_t address, bool store) {
  return WriteWord(port, address, kRegLeaveSetting, store ? kLeaveAndStore : kLeaveWithoutStoring);
}

std::vector<uint8_t> LegacyAllRequest() { return {0x3A, 0xFF, 0x01, 0x00, 0xFF, 0x00, 0x0D, 0x0A}; }

bool LegacyAllRead(SerialLink& port, std::vector<uint8_t>& out) {
  if (!Send(port, LegacyAllRequest())) return false;
  std::vector<uint8_t> reply;
  if (!Collect(port, reply, 5, TickMs() + 500)) return false;
  const size_t length = std::min<size_t>(Be16(&reply[3]), kLegacyMaxPayload);
  if (!Collect(port, reply, length + 9, TickMs() + 1500)) return false;
  if (reply[1] != 0xFF) return false;
  const uint16_t sum = FrameChecksum(std::span(reply).subspan(1, length + 4));
  if (reply[5 + length] != (sum >> 8) || reply[6 + length] != (sum & 0xFF)) return false;
  if (reply[7 + length] != 0x0D || reply[8 + length] != 0x0A) return false;
  out = std::move(reply);
  return true;
}

std::vector<uint8_t> ParallelRequest(uint8_t unit, uint8_t function, uint16_t start, uint16_t end) {
  std::vector<uint8_t> request = {unit,
                                  function,
                                  static_cast<uint8_t>(start >> 8),
                                  static_cast<uint8_t>(start & 0xFF),
                                  static_cast<uint8_t>(end >> 8),
                                  static_cast<uint8_t>(end & 0xFF),
                                  0x00,
                                  0x00};
  const uint16_t crc = Crc16(request);
  request.push_back(static_cast<uint8_t>(crc & 0xFF));
  request.push_back(static_cast<uint8_t>(crc >> 8));
  return request;
}

bool ParallelRead(SerialLink& port, uint8_t unit, uint8_t function, uint16_t start, uint16_t end,
                  std::vector<uint8_t>& out) {
  if (!Send(port, ParallelRequest(unit, function, start, end))) return false;
  std::vector<uint8_t> reply;
  if (!Collect(port, reply, 8, TickMs() + 1500)) return false;
  const size_t length = Be16(&reply[6]);
  if (length > kParallelMaxData) return false;
  if (!Collect(port, reply, length + 10, TickMs() + 1500)) return false;
  const uint16_t crc = Crc16(std::span(reply).first(length + 8));
  if (reply[8 + length] != (crc & 0xFF) || reply[9 + length] != (crc >> 8)) return false;
  out.assign(reply.begin() + 1, reply.begin() + 8 + static_cast<std::ptrdiff_t>(length));
  return true;
}

}  // namespace mt
