#pragma once
// One polling cycle: open the port from the link settings, read the selected
// board (or all packs), store what arrived in the records, report, close,
// release the port-busy flag. The caller has marked the port busy.
#include <atomic>
#include <cstdint>
#include <functional>

#include "core/comm/cancel_token.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/comm/serial_port.h"
#include "core/monitoring/pack_status.h"

namespace mt {

// readStatus values.
enum ReadStatus : int {
  kReadPortError = 1,     // the port could not be opened
  kReadUnderWay = 10,     // the port is open and the read is under way
  kReadFailed = 20,       // the read failed
  kReadSingleOk = 40,     // PackStatus refreshed
  kReadParallelOk = 45,   // ParallelSummary refreshed
  kReadLegacyOk = 50,     // legacy entries refreshed
};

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

// Runs the cycle and returns the final readStatus. Releases the port-busy
// flag on every path.
int RunPollCycle(const PollRequest& request, PollRecords& records, const PollCallbacks& callbacks = {});
// The same over a caller's port object (tests, and a port already chosen).
int RunPollCycle(SerialPort& port, const PollRequest& request, PollRecords& records,
                 const PollCallbacks& callbacks = {});

// The cycle's reading part over a line its caller has opened (a port
// session): reports "reading", reads, stores, reports the end. Opens,
// closes and releases nothing. A cancelled token ends the cycle between
// two transactions with kReadFailed (nothing more is read; the records keep
// what arrived).
int ReadPollCycle(SerialLink& link, const PollRequest& request, PollRecords& records,
                  const PollCallbacks& callbacks = {}, const CancelToken* cancel = nullptr);

// The counted buffer of the clock write: 6, then BCD s, m, h | 0x80, d, M, y-2000.
std::vector<uint8_t> ClockWriteBuffer(int year, int month, int day, int hour, int minute, int second);

}  // namespace mt
