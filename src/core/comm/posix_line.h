#pragma once
// What the serial device and the network converter share on POSIX: a
// non-blocking descriptor read under the board link's time-out rule and
// written within a deadline.
#include <cstddef>
#include <cstdint>

#include "core/comm/paced_read.h"

namespace mt {

// Waits at most timeoutMs for `events` on fd: 1 ready, 0 time-out, -1 when
// the descriptor failed or hung up with nothing left to read.
int PollFor(int fd, short events, int timeoutMs);

using FdRead = LineRead;

// Reads up to `max` bytes under the board link's read rule (PacedRead):
// waits for the first one at most until `deadlineMs` (TickMs), then ends
// when `max` arrived, when the line was quiet for the interval t + 21 ms, or
// at the deadline.
FdRead ReadWithDeadline(int fd, uint8_t* buffer, size_t max, int64_t deadlineMs, uint32_t baud);

// Writes all n bytes before `deadlineMs`. `socket`: sends without raising
// SIGPIPE on a closed connection. errno tells why it failed.
bool WriteBefore(int fd, const uint8_t* bytes, size_t n, int64_t deadlineMs, bool socket);

// Throws away whatever is waiting to be read on a non-blocking descriptor.
// False when the stream ended (the other side closed it).
bool DrainInput(int fd);

}  // namespace mt
