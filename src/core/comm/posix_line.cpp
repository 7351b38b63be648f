/*
 * Descriptor helpers shared by the POSIX serial port and socket lines. PollFor waits for readiness
 * and turns errors and hang-ups into -1. ReadWithDeadline hands PacedRead a reader built on
 * PollFor and read. WriteBefore loops writes, waiting for POLLOUT, until an absolute TickMs
 * deadline, and leaves the reason for any failure in errno. DrainInput empties a non-blocking
 * descriptor.
 */
#include "core/comm/posix_line.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/comm/delay.h"
#include "core/comm/paced_read.h"

namespace mt {

int PollFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // poll treats a negative time-out as waiting forever, so negative values are clamped to 0,
    // which only checks.
    const int r = ::poll(&p, 1, std::max(timeoutMs, 0));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    // Error and invalid-descriptor flags win even when data is also flagged ready.
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
    // A hung-up line with nothing left to read is a failure, not data.
    if ((p.revents & POLLHUP) && !(p.revents & events)) return -1;
    return r;
  }
}

FdRead ReadWithDeadline(int fd, uint8_t* buffer, size_t max, int64_t deadlineMs, uint32_t baud) {
  return PacedRead(buffer, max, deadlineMs, baud, [fd](uint8_t* into, size_t room, int waitMs) -> long {
    const int ready = PollFor(fd, POLLIN, waitMs);
    if (ready < 0) return kReadFailed;  // a vanished line
    if (ready == 0) return kReadQuiet;  // quiet line or deadline
    const ssize_t r = ::read(fd, into, room);
    if (r > 0) return static_cast<long>(r);
    // Zero bytes after a ready poll means the stream ended. EAGAIN or EINTR only mean the read
    // should be tried again.
    if (r == 0 || (errno != EAGAIN && errno != EINTR)) return kReadFailed;
    return kReadAgain;
  });
}

bool WriteBefore(int fd, const uint8_t* bytes, size_t n, int64_t deadlineMs, bool socket) {
  size_t sent = 0;
  while (sent < n) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. Plain write is used for devices.
    const ssize_t w = socket ? ::send(fd, bytes + sent, n - sent, MSG_NOSIGNAL) : ::write(fd, bytes + sent, n - sent);
    if (w > 0) {
      sent += static_cast<size_t>(w);
      continue;
    }
    // A zero-byte write, or a would-block or interrupt, falls through to waiting for room.
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    // The deadline is absolute: with a deadline of 1000 and TickMs 980, poll waits at most 20 ms.
    const int64_t remaining = deadlineMs - TickMs();
    if (remaining <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    const int ready = PollFor(fd, POLLOUT, static_cast<int>(remaining));
    if (ready == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (ready < 0) {
      // EPIPE or EIO, so callers can tell a failed device line from a closed connection.
      errno = socket ? EPIPE : EIO;  // the line failed or hung up
      return false;
    }
  }
  return true;
}

bool DrainInput(int fd) {
  uint8_t scratch[512];
  for (;;) {
    const ssize_t r = ::read(fd, scratch, sizeof scratch);
    if (r > 0) continue;
    // End of stream means the other side closed. Would-block means everything was read.
    if (r == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

}  // namespace mt
