#pragma once
// One polling cycle: read the selected board (or all packs) over an open
// line, store what arrived in the records, report. PollOnce is the whole
// job, through the board-job runner: the port is taken only when it is free
// now (a busy port skips the tick), and closed and freed on every path.
#include <atomic>
#include <cstdint>
#include <functional>

#include <string>

#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/monitoring/pack_status.h"

namespace mt {

// How a cycle ended. The records it refreshes depend on the address: the
// selected board's PackStatus, the legacy entries (all packs, old
// protocol), or the ParallelSummary (all packs, parallel mode).
enum class [[nodiscard]] PollOutcome : uint8_t {
  kDone,       // the board (or the packs) answered; the records hold what arrived
  kFailed,     // nothing usable arrived
  kPortBusy,   // another job held the port: the tick was skipped
  kPortError,  // the port did not open (the result says why)
  kCancelled,  // stopped while it waited for a reply; the records keep what arrived
};
// The failure is the last failed transaction of the cycle (a cycle that
// succeeded may still carry one: a refused hardware text, say).
using PollResult = Result<PollOutcome>;

// What a cycle refreshes at an address.
enum class PollScope : uint8_t { kSingleBoard, kAllPacksLegacy, kAllPacksParallel, kNone };
PollScope PollScopeOf(uint8_t address);

// The status line's number for a cycle's end, as the window and bmsctl's
// JSON ("readStatus") have always shown it ("poll.status.<n>"): 1 the port
// could not be had (not opened, or busy), 20 failed, 40 board read, 45
// parallel summary read, 50 legacy entries read; 0 for a cancelled cycle.
// Mapped here once, for display only.
inline constexpr int kReadStatusUnderWay = 10;  // the port is open and the read under way
int ReadStatusNumber(PollOutcome outcome, uint8_t address);
// "poll.status.<n>" of a status number.
std::string ReadStatusKey(int number);

// The records a cycle refreshes; a field keeps its value until a later
// successful read replaces it.
struct PollRecords {
  PackStatus pack;
  LegacyPackList legacy;
  ParallelSummary parallel;
};

struct PollCallbacks {
  std::function<void()> underWay;                          // the line is open and the read begins
  std::function<void(const PollResult& result)> cycleEnded;  // the records hold what could be read
};

struct PollRequest {
  LinkSettings link;
  uint8_t address = 0;
  // Set by whoever wants the board clock set from the PC's time; the cycle
  // clears it before the write (READ_RTC on only).
  std::atomic<int>* clockWriteRequest = nullptr;
};

// The cycle over an open line: reports that it is under way, reads, and
// reports its end (kDone or kFailed) with cycleEnded. The token is watched
// inside every transaction, so a cancelled cycle ends within about 100 ms
// (reporting nothing more).
PollResult RunPollCycle(SerialLink& port, const PollRequest& request, PollRecords& records,
                        const PollCallbacks& callbacks = {}, const CancelToken* cancel = nullptr);
// The polling job as the app, bmsctl and the MQTT monitor run it: through
// the board-job runner (the port taken only when it is free now, one stop
// bit), the cycle, the line closed. A port that does not open, a busy port
// and a cancelled wait end in their outcome without a callback.
PollResult PollOnce(const PollRequest& request, PollRecords& records, const PollCallbacks& callbacks = {},
                    const CancelToken* cancel = nullptr);

// The counted buffer of the clock write: 6, then BCD s, m, h | 0x80, d, M, y-2000.
std::vector<uint8_t> ClockWriteBuffer(int year, int month, int day, int hour, int minute, int second);

}  // namespace mt
