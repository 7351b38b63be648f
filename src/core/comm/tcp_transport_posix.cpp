/*
 * The tcp:: socket calls for Linux. Sockets are created non-blocking, and a connect in progress is
 * waited on with PollFor up to the shared deadline. Sending, reading and discarding are handed to
 * WriteBefore, ReadWithDeadline and DrainInput. Errors come back as errno values, which
 * ConnectError maps to OpenError.
 */
#include "core/comm/tcp_transport.h"

// Linux: the converter's TCP stream over a non-blocking POSIX socket, read
// and written with the serial device's deadline code (posix_line.h).
#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/comm/delay.h"
#include "core/comm/posix_line.h"
#include "core/comm/tcp_socket.h"

namespace mt::tcp {

// POSIX sockets need no start-up.
bool StartSockets() { return true; }

// Only EAI_SYSTEM has a system error in errno; any other lookup code gives 0, which Connect
// reports as an unknown host.
int LookupErrno(int code) { return code == EAI_SYSTEM ? errno : 0; }

OpenError ConnectError(int err) {
  switch (err) {
    case ECONNREFUSED: return OpenError::kRefused;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH: return OpenError::kTimedOut;
    case ECONNRESET:
    case EPIPE: return OpenError::kConnectionDropped;
    default: return OpenError::kOther;
  }
}

Socket ConnectOne(const addrinfo& a, int64_t deadline, int& err) {
  // SOCK_NONBLOCK makes connect return EINPROGRESS at once, instead of blocking past the deadline.
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    err = errno;
    return kNoSocket;
  }
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      err = errno;
      ::close(fd);
      return kNoSocket;
    }
    const int64_t left = deadline - TickMs();
    const int ready = left > 0 ? PollFor(fd, POLLOUT, static_cast<int>(left)) : 0;
    int failure = 0;
    socklen_t len = sizeof failure;
    // No readiness before the deadline counts as ETIMEDOUT. Otherwise SO_ERROR gives the connect's
    // result, and a failed poll with no pending error is reported as refused.
    if (ready == 0) failure = ETIMEDOUT;
    else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &len) != 0) failure = errno;
    else if (ready < 0 && failure == 0) failure = ECONNREFUSED;
    if (failure != 0) {
      ::close(fd);
      err = failure;
      return kNoSocket;
    }
  }
  // Small requests go out at once, not held back for the next one.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return fd;
}

bool CloseSocket(Socket s) { return ::close(s) == 0; }

SendEnd SendBefore(Socket s, const uint8_t* bytes, size_t n, int64_t deadline) {
  if (WriteBefore(s, bytes, n, deadline, true)) return SendEnd::kSent;
  // After a failed WriteBefore, only errno ETIMEDOUT counts as a time-out; any other errno is
  // taken as a dropped connection.
  return errno == ETIMEDOUT ? SendEnd::kTimedOut : SendEnd::kDropped;
}

LineRead ReceiveBefore(Socket s, uint8_t* buffer, size_t max, int64_t deadline, uint32_t baud) {
  return ReadWithDeadline(s, buffer, max, deadline, baud);
}

bool DropWaitingInput(Socket s) { return DrainInput(s); }

}  // namespace mt::tcp
