#include "core/maintenance/history_log.h"

#include <ctime>

#include "core/comm/byte_order.h"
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

HistoryReadResult ReadHistory(SerialLink& port, uint8_t address, const HistoryCallbacks& callbacks,
                              const CancelToken* cancel) {
  using S = HistoryReadStatus;
  Progress(callbacks, 0);
  std::vector<uint8_t> out;
  TransactionFailure failure;
  bool summary = false;
  for (int attempt = 0; attempt < kHistorySummaryAttempts && !summary; ++attempt) {
    if (IsCancelled(cancel)) return {S::kCancelled, failure};
    const TransactionResult read = ReadBlock(port, address, kRegHistorySummary, out);
    summary = read && out.size() >= 5;
    if (!summary) {
      failure = {read ? TransactionError::kNoReply : read.error, kRegHistorySummary};
      Delay(kHistorySummaryRetryPauseMs);
    }
  }
  if (!summary) return {S::kFailed, failure};
  failure = {};
  const uint16_t count = ReadBe16(&out[3]);
  if (callbacks.summary) callbacks.summary(count);
  if (count == 0) return {S::kEmpty, {}};
  int failures = 0;
  for (uint16_t index = 0; index < count;) {
    if (IsCancelled(cancel)) return {S::kCancelled, {}};
    if (const TransactionResult read = ReadBlock(port, address, kRegHistoryRecord, out); !read) {
      failure = {read.error, kRegHistoryRecord};
      if (++failures > kHistoryRecordFailuresAllowed) return {S::kFailed, failure};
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
  return {S::kDone, {}};
}

MaintenanceMessage HistoryReadMessage(const HistoryReadResult& result) {
  using S = HistoryReadStatus;
  switch (result.outcome) {
    case S::kDone: return {"history.status.0", "title.ok", MessageIcon::kQuestion, true};
    case S::kPortError: return {"history.status.1", "title.error_upper", MessageIcon::kQuestion, false};
    case S::kEmpty: return {"history.status.3", "title.ok", MessageIcon::kQuestion, true};
    case S::kFailed: return {"history.status.4", "title.error_upper", MessageIcon::kQuestion, false, result.failure};
    case S::kCancelled: return {"history.status.5", "title.prompt", MessageIcon::kInformation, false, {}, true};
    case S::kPortBusy: return {"history.port_occupied", "title.error", MessageIcon::kError, false};
    case S::kReading: break;
  }
  return {};
}

MaintenanceMessage ClearHistory(SerialLink& port, uint8_t address, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return CancelledMessage();
  const TransactionResult written = WriteWord(port, address, kRegHistoryClear, kHistoryClearValue);
  const bool ok = static_cast<bool>(written);
  return PromptMessage(ok ? "history.clear.ok" : "history.clear.failed", ok, {written.error, kRegHistoryClear});
}

LocalTime PcLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

const char* CheckPcClock(const LocalTime& now) { return now.year < 2000 ? "history.clock.pc_year" : nullptr; }

MaintenanceMessage SetBoardClock(SerialLink& port, uint8_t address, const LocalTime& now,
                                 const CancelToken* cancel) {
  if (const char* refusal = CheckPcClock(now)) return ErrorMessage(refusal);
  if (IsCancelled(cancel)) return CancelledMessage();
  const auto counted = ClockWriteBuffer(now.year, now.month, now.day, now.hour, now.minute, now.second);
  const TransactionResult written = WriteBlock(port, address, kRegBoardClock, counted);
  const bool ok = static_cast<bool>(written);
  return PromptMessage(ok ? "history.clock.ok" : "history.clock.failed", ok, {written.error, kRegBoardClock});
}

}  // namespace mt
