#include "core/maintenance/history_log.h"

#include <ctime>

#include "core/comm/delay.h"
#include "core/comm/transactions.h"
#include "core/monitoring/poll_cycle.h"

namespace mt {
namespace {

constexpr int kPauseAfterLastRecordMs = 50;

void Progress(const HistoryCallbacks& callbacks, int percent) {
  if (callbacks.progress) callbacks.progress(percent);
}

}  // namespace

int ReadHistory(SerialLink& port, uint8_t address, const HistoryCallbacks& callbacks) {
  Progress(callbacks, 0);
  std::vector<uint8_t> out;
  bool summary = false;
  for (int attempt = 0; attempt < kHistorySummaryAttempts && !summary; ++attempt) {
    summary = ReadBlock(port, address, kRegHistorySummary, out) && out.size() >= 5;
    if (!summary) Delay(kHistorySummaryRetryPauseMs);
  }
  if (!summary) return kHistoryReadFailed;
  const uint16_t count = static_cast<uint16_t>(out[3] << 8 | out[4]);
  if (callbacks.summary) callbacks.summary(count);
  if (count == 0) return kHistoryReadEmpty;

  int failures = 0;
  for (uint16_t index = 0; index < count;) {
    if (!ReadBlock(port, address, kRegHistoryRecord, out)) {
      if (++failures > kHistoryRecordFailuresAllowed) return kHistoryReadFailed;
      continue;  // the same index again
    }
    failures = 0;
    const HistoryRecord record = DecodeHistoryRecord(std::span(out).subspan(1));
    if (record.number >= count) break;  // the board has no more: the read is complete
    Progress(callbacks, HistoryProgress(record.number, count));
    if (callbacks.record) callbacks.record(record, count);
    ++index;
  }
  Delay(kPauseAfterLastRecordMs);
  Progress(callbacks, 100);
  return kHistoryReadDone;
}

MaintenanceMessage HistoryReadMessage(int status) {
  switch (status) {
    case kHistoryReadDone: return {"history.status.0", "title.ok", MessageIcon::kQuestion, true};
    case kHistoryReadPortError: return {"history.status.1", "title.error_upper", MessageIcon::kQuestion, false};
    case kHistoryReadEmpty: return {"history.status.3", "title.ok", MessageIcon::kQuestion, true};
    case kHistoryReadFailed: return {"history.status.4", "title.error_upper", MessageIcon::kQuestion, false};
    default: return {};
  }
}

MaintenanceMessage ClearHistory(SerialLink& port, uint8_t address) {
  const bool ok = WriteWord(port, address, kRegHistoryClear, kHistoryClearValue);
  return PromptMessage(ok ? "history.clear.ok" : "history.clear.failed", ok);
}

LocalTime PcLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

const char* CheckPcClock(const LocalTime& now) { return now.year < 2000 ? "history.clock.pc_year" : nullptr; }

MaintenanceMessage SetBoardClock(SerialLink& port, uint8_t address, const LocalTime& now) {
  if (const char* refusal = CheckPcClock(now)) return ErrorMessage(refusal);
  const auto counted = ClockWriteBuffer(now.year, now.month, now.day, now.hour, now.minute, now.second);
  const bool ok = WriteBlock(port, address, kRegBoardClock, counted);
  return PromptMessage(ok ? "history.clock.ok" : "history.clock.failed", ok);
}

}  // namespace mt
