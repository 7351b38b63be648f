#pragma once
// One polling cycle: read the selected board (or all packs) over an open
// line, store what arrived in the records, report. PollOnce is the whole
// job: it takes the port through a PortSession (only when the port is free
// now: a busy port skips the tick), runs the cycle and closes the port and
// frees the flag on every path.
#include <atomic>
#include <cstdint>
#include <functional>

#include "core/comm/cancel_token.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/monitoring/pack_status.h"

namespace mt {

// readStatus values: the status line's numbers ("poll.status.<n>").
enum ReadStatus : int {
  kReadPortError = 1,     // the port could not be opened
  kReadUnderWay = 10,     // the port is open and the read is under way
  kReadFailed = 20,       // the read failed
  kReadSingleOk = 40,     // PackStatus refreshed
  kReadParallelOk = 45,   // ParallelSummary refreshed
  kReadLegacyOk = 50,     // legacy entries refreshed
};

// How a cycle ended. The values are the readStatus numbers where there is
// one; the two the tool adds have none (nothing is shown for them).
enum class [[nodiscard]] PollResult : int {
  kPortError = kReadPortError,
  kFailed = kReadFailed,
  kSingleOk = kReadSingleOk,
  kParallelOk = kReadParallelOk,
  kLegacyOk = kReadLegacyOk,
  kPortBusy = 100,   // another job held the port: the tick was skipped
  kCancelled = 101,  // stopped while it waited for a reply; records keep what arrived
};
// The failure is the last failed transaction of the cycle (a cycle that
// succeeded may still carry one: a refused hardware text, say).
using PollOutcome = OperationResult<PollResult>;

// The readStatus number of a result (0 for the tool's own results).
int ReadStatusOf(PollResult result);
inline bool PollSucceeded(PollResult r) {
  return r == PollResult::kSingleOk || r == PollResult::kParallelOk || r == PollResult::kLegacyOk;
}

// The records a cycle refreshes; a field keeps its value until a later
// successful read replaces it.
struct PollRecords {
  PackStatus pack;
  LegacyPackList legacy;
  ParallelSummary parallel;
};

struct PollCallbacks {
  std::function<void(int readStatus)> statusChanged;  // each change of readStatus
  std::function<void(int readStatus)> cycleEnded;     // the records hold what could be read
};

struct PollRequest {
  LinkSettings link;
  uint8_t address = 0;
  // Set by whoever wants the board clock set from the PC's time; the cycle
  // clears it before the write (READ_RTC on only).
  std::atomic<int>* clockWriteRequest = nullptr;
};

// The cycle over an open line: reports kReadUnderWay, reads, reports the
// final readStatus. The token is watched inside every transaction, so a
// cancelled cycle ends within about 100 ms (reporting nothing more).
PollOutcome RunPollCycle(SerialLink& port, const PollRequest& request, PollRecords& records,
                         const PollCallbacks& callbacks = {}, const CancelToken* cancel = nullptr);
// The whole job through a PortSession (one stop bit). A port that does not
// open reports kReadPortError; a busy port reports nothing.
PollOutcome PollOnce(const PollRequest& request, PollRecords& records, const PollCallbacks& callbacks = {},
                     const CancelToken* cancel = nullptr);

// The counted buffer of the clock write: 6, then BCD s, m, h | 0x80, d, M, y-2000.
std::vector<uint8_t> ClockWriteBuffer(int year, int month, int day, int hour, int minute, int second);

}  // namespace mt
