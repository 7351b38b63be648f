#pragma once
// Reading, clearing and stamping the board's history log. Reading is slow
// (one request per record), so it reports each record as it arrives.
#include <cstdint>
#include <functional>

#include "core/comm/cancel_token.h"
#include "core/comm/registers.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/history_record.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

inline constexpr int kHistorySummaryAttempts = 5;
inline constexpr int kHistorySummaryRetryPauseMs = 300;
inline constexpr int kHistoryRecordFailuresAllowed = 5;  // the sixth in a row ends the read

// Read status values: the history page's numbers, and the tool's own beyond them.
enum class [[nodiscard]] HistoryReadStatus : int {
  kDone = 0,       // all records read
  kPortError = 1,  // the port did not open
  kReading = 2,    // a record has arrived
  kEmpty = 3,      // the board has no records
  kFailed = 4,     // reading failed
  kCancelled = 5,  // stopped between records; the records received so far were delivered
  kPortBusy = 6,   // another job held the port for the whole wait
};
// The status, and for kFailed the read that ended it.
using HistoryReadResult = OperationResult<HistoryReadStatus>;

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
// has been delivered. Returns the final status.
HistoryReadResult ReadHistory(SerialLink& port, uint8_t address, const HistoryCallbacks& callbacks = {},
                              const CancelToken* cancel = nullptr);
// The message of a final status (none for kReading).
MaintenanceMessage HistoryReadMessage(const HistoryReadResult& result);
inline int HistoryProgress(uint16_t number, uint16_t count) { return count ? number * 100 / count : 0; }

// Register 0xE4 <- 0x5AA5.
MaintenanceMessage ClearHistory(SerialLink& port, uint8_t address, const CancelToken* cancel = nullptr);

struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime PcLocalTime();
// nullptr when the PC clock may be sent to the board, else the refusal key.
const char* CheckPcClock(const LocalTime& now);
// Register 0xE3: count 6, BCD second, minute, hour | 0x80, day, month, year - 2000.
MaintenanceMessage SetBoardClock(SerialLink& port, uint8_t address, const LocalTime& now,
                                 const CancelToken* cancel = nullptr);

}  // namespace mt
