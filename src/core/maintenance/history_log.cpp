/*
 * Reads the board's history log, clears it, and sets the board clock from the PC. ReadHistory
 * first reads the summary for the record count, then reads the records one block at a time,
 * passing each to the callbacks along with progress. ReadBoardHistory runs this as a board job.
 * HistoryReadMessage and HistoryStatusCode map the outcome, together with the count the caller
 * kept, to the page's text and number.
 */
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
  using S = HistoryOutcome;
  Progress(callbacks, 0);
  std::vector<uint8_t> out;
  TransactionFailure failure;
  bool summary = false;
  // Makes up to kHistorySummaryAttempts reads, pausing after each miss. A reply shorter than five
  // bytes counts as no reply even when the read itself succeeded.
  for (int attempt = 0; attempt < kHistorySummaryAttempts && !summary; ++attempt) {
    if (IsCancelled(cancel)) return {S::kCancelled};
    const TransactionResult read = ReadBlock(port, address, kRegHistorySummary, out);
    summary = read && out.size() >= 5;
    if (!summary) {
      failure = {read ? TransactionError::kNoReply : read.error, kRegHistorySummary};
      Delay(kHistorySummaryRetryPauseMs);
    }
  }
  if (!summary) return {S::kFailed, failure};
  failure = {};
  // The record count is big-endian, in bytes 3 and 4 of the summary reply.
  const uint16_t count = ReadBe16(&out[3]);
  if (callbacks.summary) callbacks.summary(count);
  // An empty log ends here, without the final pause and without a 100 percent report.
  if (count == 0) return {S::kDone};
  int failures = 0;
  // index advances only on a decoded record, so a failed read retries the same record. failures
  // counts consecutive misses and resets after each success, so more than
  // kHistoryRecordFailuresAllowed misses in a row fails the whole read.
  for (uint16_t index = 0; index < count;) {
    if (IsCancelled(cancel)) return {S::kCancelled};
    if (const TransactionResult read = ReadBlock(port, address, kRegHistoryRecord, out); !read) {
      failure = {read.error, kRegHistoryRecord};
      if (++failures > kHistoryRecordFailuresAllowed) return {S::kFailed, failure};
      continue;  // the same index again
    }
    failures = 0;
    // The reply's first byte is skipped before decoding.
    const HistoryRecord record = DecodeHistoryRecord(std::span(out).subspan(1));
    // A record numbered at or beyond the count ends the read as done, even with fewer records than
    // the summary gave.
    if (record.number >= count) break;  // the board has no more: the read is complete
    Progress(callbacks, HistoryProgress(record.number, count));
    if (callbacks.record) callbacks.record(record, count);
    ++index;
  }
  Delay(kPauseAfterLastRecordMs);
  Progress(callbacks, 100);
  return {S::kDone};
}

HistoryReadResult ReadBoardHistory(const SessionSettings& session, uint8_t address, const HistoryCallbacks& callbacks,
                                   const JobHooks& hooks) {
  return RunBoardJob<HistoryOutcome>(
      session, hooks, [&](const JobLine& line) { return ReadHistory(line.link, address, callbacks, line.cancel); });
}

MaintenanceMessage HistoryReadMessage(const HistoryReadResult& result, uint16_t recordCount) {
  using S = HistoryOutcome;
  switch (result.outcome) {
    case S::kDone:
      if (recordCount == 0) return {"history.status.3", "title.ok", MessageIcon::kQuestion};
      return {"history.status.0", "title.ok", MessageIcon::kQuestion};
    case S::kFailed: return {"history.status.4", "title.error_upper", MessageIcon::kQuestion};
    case S::kCancelled: return PromptMessage("history.status.5");
    case S::kPortBusy:
    case S::kPortError: return SessionMessage(BoardJobKind::kHistoryRead, result.outcome);
  }
  return NoMessage();
}

int HistoryStatusCode(const HistoryReadResult& result, uint16_t recordCount) {
  using S = HistoryOutcome;
  switch (result.outcome) {
    // A done read with no records gets its own code, 3, matching the separate text in
    // HistoryReadMessage.
    case S::kDone: return recordCount == 0 ? 3 : 0;
    case S::kPortError: return 1;
    case S::kFailed: return 4;
    case S::kCancelled: return 5;
    case S::kPortBusy: return 6;
  }
  return 4;
}

SettingsResult ClearHistory(SerialLink& port, uint8_t address, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return {SettingsOutcome::kCancelled};
  // A single write, without entering the setting mode.
  const TransactionResult written = WriteWord(port, address, kRegHistoryClear, kHistoryClearValue);
  if (written) return {SettingsOutcome::kDone};
  return {SettingsOutcome::kFailed, {written.error, kRegHistoryClear}};
}

LocalTime PcLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // struct tm counts years from 1900 and months from 0. localtime_r is the POSIX reentrant form.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

const char* CheckPcClock(const LocalTime& now) { return now.year < 2000 ? "history.clock.pc_year" : nullptr; }

SettingsResult SetBoardClock(SerialLink& port, uint8_t address, const LocalTime& now, const CancelToken* cancel) {
  // Checked before the token, so a PC clock set before 2000 is refused even when cancelled, and
  // nothing is written.
  if (CheckPcClock(now)) return {SettingsOutcome::kRefused};
  if (IsCancelled(cancel)) return {SettingsOutcome::kCancelled};
  const auto counted = ClockWriteBuffer(now.year, now.month, now.day, now.hour, now.minute, now.second);
  const TransactionResult written = WriteBlock(port, address, kRegBoardClock, counted);
  if (written) return {SettingsOutcome::kDone};
  return {SettingsOutcome::kFailed, {written.error, kRegBoardClock}};
}

}  // namespace mt
