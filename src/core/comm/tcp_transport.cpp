#include "core/comm/tcp_transport.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/comm/delay.h"
#include "core/comm/posix_line.h"

namespace mt {
namespace {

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

// Starts a non-blocking connect and waits for it at most until `deadline`.
// Returns the descriptor, or -1 with errno set.
int ConnectOne(const addrinfo& a, int64_t deadline) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    const int64_t left = deadline - TickMs();
    const int ready = left > 0 ? PollFor(fd, POLLOUT, static_cast<int>(left)) : 0;
    int err = 0;
    socklen_t len = sizeof err;
    if (ready == 0) err = ETIMEDOUT;
    else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    else if (ready < 0 && err == 0) err = ECONNREFUSED;
    if (err != 0) {
      ::close(fd);
      errno = err;
      return -1;
    }
  }
  // Small requests go out at once, not held back for the next one.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return fd;
}

}  // namespace

TcpTransport::~TcpTransport() { Close(); }

bool TcpTransport::Connect() {
  lastError_ = OpenError::kNone;
  lastErrno_ = 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port_);
  const int gai = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found);
  if (gai != 0 || !found) {
    lastError_ = gai == EAI_SYSTEM ? OpenError::kOther : OpenError::kHostNotFound;
    lastErrno_ = gai == EAI_SYSTEM ? errno : 0;
    return false;
  }
  const int64_t deadline = TickMs() + connectLimitMs_;
  int err = ECONNREFUSED;
  for (const addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
    fd_ = ConnectOne(*a, deadline);
    if (fd_ < 0) err = errno;
    if (TickMs() >= deadline) break;
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) {
    lastErrno_ = err;
    lastError_ = ConnectError(err);
    return false;
  }
  dropped_ = false;
  return true;
}

bool TcpTransport::Open(uint32_t baudRate, int) {
  if (fd_ >= 0) return true;
  if (baudRate == 0) {
    lastError_ = OpenError::kBadSettings;
    return false;
  }
  baud_ = baudRate;
  return Connect();
}

bool TcpTransport::Close() {
  dropped_ = false;
  if (fd_ < 0) return false;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

bool TcpTransport::Reconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return Connect();
}

bool TcpTransport::SetLineFormat(uint32_t baudRate, int) {
  if (fd_ < 0) return false;
  // The read time-outs follow the speed the job expects the converter to run at.
  if (baudRate) baud_ = baudRate;
  return true;
}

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
