#include "core/comm/tcp_transport.h"

// Linux: the converter's TCP stream over a non-blocking POSIX socket, read
// and written with the serial device's deadline code (posix_line.h).
#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/comm/delay.h"
#include "core/comm/posix_line.h"
#include "core/comm/tcp_socket.h"

namespace mt::tcp {

bool StartSockets() { return true; }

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

}  // namespace mt::tcp

namespace mt {

bool TcpTransport::Write(const uint8_t* bytes, size_t n) {
  if (fd_ < 0 || dropped_) return false;
  const int64_t deadline = TickMs() + static_cast<int64_t>(ByteTimeMs(baud_) + 1) * static_cast<int64_t>(n) + 1000;
  if (WriteBefore(fd_, bytes, n, deadline, true)) return true;
  if (errno != ETIMEDOUT) dropped_ = true;
  return false;
}

size_t TcpTransport::ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) {
  if (fd_ < 0 || max == 0) return 0;
  const int64_t deadline = TickMs() + std::min<int64_t>(TotalReadMs(baud_, max), std::max(maxWaitMs, 0));
  if (dropped_) {
    // Nothing more can come: wait out the caller's time so its loop does not spin.
    const int64_t left = deadline - TickMs();
    if (left > 0) ::poll(nullptr, 0, static_cast<int>(left));
    return 0;
  }
  const FdRead read = ReadWithDeadline(fd_, buffer, max, deadline, baud_);
  if (read.lost) dropped_ = true;
  return read.got;
}

void TcpTransport::DiscardInput() {
  if (fd_ >= 0 && !dropped_ && !DrainInput(fd_)) dropped_ = true;
}

}  // namespace mt
