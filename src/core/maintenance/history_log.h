#pragma once
// Reading, clearing and stamping the board's history log. Reading is slow
// (one request per record), so it reports each record as it arrives.
#include <cstdint>
#include <functional>

#include "core/comm/board_job.h"
#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/registers.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/history_record.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

inline constexpr int kHistorySummaryAttempts = 5;
inline constexpr int kHistorySummaryRetryPauseMs = 300;
inline constexpr int kHistoryRecordFailuresAllowed = 5;  // the sixth in a row ends the read

// How a history read ended. A board with an empty log ends done, with a
// summary count of 0.
enum class [[nodiscard]] HistoryOutcome : uint8_t {
  kDone,       // every record read (none, for an empty log)
  kFailed,     // the summary never came, or six record reads in a row failed
  kPortBusy,   // another job held the port for the whole wait
  kPortError,  // the port did not open
  kCancelled,  // stopped between records; the records received so far were delivered
};
// The outcome, and for kFailed the read that ended it.
using HistoryReadResult = Result<HistoryOutcome>;

struct HistoryCallbacks {
  // The record count of the summary, once it has been read (0 for an empty
  // log). The export writes a line for each of them, received or not.
  std::function<void(uint16_t count)> summary;
  // One call per record, with the record count. The record is passed by
  // value: each consumer gets its own copy, never overwritten by the next.
  std::function<void(HistoryRecord record, uint16_t count)> record;
  // 0 at the start, record number × 100 / count per record, 100 at the end.
  std::function<void(int percent)> progress;
};

// Reads the whole log over an open port: the summary (register 0x07, five
// attempts, 300 ms apart), then one register 0x08 read per record; a record
// number at or beyond the count ends the read as complete; six failed record
// reads in a row end it as failed. The token is checked between records:
// a cancelled read returns kCancelled, and every record received before it
// has been delivered.
HistoryReadResult ReadHistory(SerialLink& port, uint8_t address, const HistoryCallbacks& callbacks = {},
                              const CancelToken* cancel = nullptr);
// The same as a job, as the page and bmsctl run it: through the board-job
// runner (SessionFor(BoardJobKind::kHistoryRead, link)).
HistoryReadResult ReadBoardHistory(const SessionSettings& session, uint8_t address,
                                   const HistoryCallbacks& callbacks = {}, const JobHooks& hooks = {});
// The message a read ends with; `recordCount` is the summary's count (an
// empty log says so).
MaintenanceMessage HistoryReadMessage(const HistoryReadResult& result, uint16_t recordCount);
// The history page's status number, as bmsctl's JSON ("status") has always
// given it: 0 read, 1 port error, 3 empty, 4 failed, 5 cancelled, 6 port
// busy. For display only.
int HistoryStatusCode(const HistoryReadResult& result, uint16_t recordCount);
inline int HistoryProgress(uint16_t number, uint16_t count) { return count ? number * 100 / count : 0; }

// Register 0xE4 <- 0x5AA5.
SettingsResult ClearHistory(SerialLink& port, uint8_t address, const CancelToken* cancel = nullptr);

struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime PcLocalTime();
// nullptr when the PC clock may be sent to the board, else the refusal key.
const char* CheckPcClock(const LocalTime& now);
// Register 0xE3: count 6, BCD second, minute, hour | 0x80, day, month, year - 2000.
SettingsResult SetBoardClock(SerialLink& port, uint8_t address, const LocalTime& now,
                             const CancelToken* cancel = nullptr);

}  // namespace mt
