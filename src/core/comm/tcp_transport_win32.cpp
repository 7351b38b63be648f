#include "core/comm/tcp_transport.h"

// Windows: the converter's TCP stream over winsock, non-blocking, waited on
// with select() under the same deadlines as on Linux.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/paced_read.h"

namespace mt {
namespace {

// Winsock is started once for the process and stopped at its end.
class Winsock {
 public:
  Winsock() {
    WSADATA data;
    ready_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (ready_) ::WSACleanup();
  }
  bool Ready() const { return ready_; }

 private:
  bool ready_ = false;
};

bool StartWinsock() {
  static const Winsock winsock;
  return winsock.Ready();
}

SOCKET AsSocket(intptr_t fd) { return static_cast<SOCKET>(fd); }

OpenError ConnectError(int err) {
  switch (err) {
    case WSAECONNREFUSED: return OpenError::kRefused;
    case WSAETIMEDOUT:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH: return OpenError::kTimedOut;
    case WSAECONNRESET:
    case WSAECONNABORTED: return OpenError::kConnectionDropped;
    default: return OpenError::kOther;
  }
}

// Waits at most timeoutMs until the socket can be read (`write` false) or
// written: 1 ready, 0 time-out, -1 failed.
int WaitFor(SOCKET s, bool write, int timeoutMs) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval limit{};
  limit.tv_sec = std::max(timeoutMs, 0) / 1000;
  limit.tv_usec = (std::max(timeoutMs, 0) % 1000) * 1000;
  const int r = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &limit);
  if (r == SOCKET_ERROR) return -1;
  if (r == 0) return 0;
  if (FD_ISSET(s, &failed) && !FD_ISSET(s, &ready)) return -1;
  return 1;
}

// A non-blocking connect to one address, waited for at most until
// `deadline`. Returns the socket, or INVALID_SOCKET with `err` set.
SOCKET ConnectOne(const addrinfo& a, int64_t deadline, int& err) {
  const SOCKET s = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
  if (s == INVALID_SOCKET) {
    err = ::WSAGetLastError();
    return INVALID_SOCKET;
  }
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  if (::connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) != 0) {
    err = ::WSAGetLastError();
    if (err != WSAEWOULDBLOCK) {
      ::closesocket(s);
      return INVALID_SOCKET;
    }
    const int64_t left = deadline - TickMs();
    fd_set written;
    fd_set failed;
    FD_ZERO(&written);
    FD_ZERO(&failed);
    FD_SET(s, &written);
    FD_SET(s, &failed);
    timeval limit{};
    limit.tv_sec = static_cast<long>(std::max<int64_t>(left, 0) / 1000);
    limit.tv_usec = static_cast<long>((std::max<int64_t>(left, 0) % 1000) * 1000);
    const int r = left > 0 ? ::select(0, nullptr, &written, &failed, &limit) : 0;
    err = 0;
    if (r == 0) {
      err = WSAETIMEDOUT;
    } else if (r == SOCKET_ERROR) {
      err = ::WSAGetLastError();
    } else if (FD_ISSET(s, &failed)) {
      int len = sizeof err;
      if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0 || err == 0)
        err = WSAECONNREFUSED;
    }
    if (err != 0) {
      ::closesocket(s);
      return INVALID_SOCKET;
    }
  }
  // Small requests go out at once, not held back for the next one.
  const BOOL on = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  err = 0;
  return s;
}

}  // namespace

TcpTransport::~TcpTransport() { Close(); }

bool TcpTransport::Connect() {
  lastError_ = OpenError::kNone;
  lastErrno_ = 0;
  if (!StartWinsock()) {
    lastError_ = OpenError::kOther;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port_);
  if (::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    lastError_ = OpenError::kHostNotFound;
    return false;
  }
  const int64_t deadline = TickMs() + connectLimitMs_;
  int err = WSAECONNREFUSED;
  for (const addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
    const SOCKET s = ConnectOne(*a, deadline, err);
    if (s != INVALID_SOCKET) fd_ = static_cast<intptr_t>(s);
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
  const bool ok = ::closesocket(AsSocket(fd_)) == 0;
  fd_ = -1;
  return ok;
}

bool TcpTransport::Reconnect() {
  if (fd_ >= 0) ::closesocket(AsSocket(fd_));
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
  const SOCKET s = AsSocket(fd_);
  const int64_t deadline = TickMs() + static_cast<int64_t>(ByteTimeMs(baud_) + 1) * static_cast<int64_t>(n) + 1000;
  size_t sent = 0;
  while (sent < n) {
    const int w = ::send(s, reinterpret_cast<const char*>(bytes + sent), static_cast<int>(std::min<size_t>(n - sent, 1 << 16)), 0);
    if (w > 0) {
      sent += static_cast<size_t>(w);
      continue;
    }
    if (w == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK) {
      dropped_ = true;
      return false;
    }
    const int64_t remaining = deadline - TickMs();
    if (remaining <= 0) return false;  // timed out: the connection may still be there
    const int ready = WaitFor(s, true, static_cast<int>(remaining));
    if (ready == 0) return false;
    if (ready < 0) {
      dropped_ = true;
      return false;
    }
  }
  return true;
}

size_t TcpTransport::ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) {
  if (fd_ < 0 || max == 0) return 0;
  const int64_t deadline = TickMs() + std::min<int64_t>(TotalReadMs(baud_, max), std::max(maxWaitMs, 0));
  if (dropped_) {
    // Nothing more can come: wait out the caller's time so its loop does not spin.
    const int64_t left = deadline - TickMs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
    return 0;
  }
  const SOCKET s = AsSocket(fd_);
  const LineRead read = PacedRead(buffer, max, deadline, baud_, [s](uint8_t* into, size_t room, int waitMs) -> long {
    const int ready = WaitFor(s, false, waitMs);
    if (ready < 0) return kReadFailed;
    if (ready == 0) return kReadQuiet;
    const int r = ::recv(s, reinterpret_cast<char*>(into), static_cast<int>(std::min<size_t>(room, 1 << 16)), 0);
    if (r > 0) return r;
    if (r == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) return kReadFailed;  // closed by the converter
    return kReadAgain;
  });
  if (read.lost) dropped_ = true;
  return read.got;
}

void TcpTransport::DiscardInput() {
  if (fd_ < 0 || dropped_) return;
  char scratch[512];
  for (;;) {
    const int r = ::recv(AsSocket(fd_), scratch, sizeof scratch, 0);
    if (r > 0) continue;
    if (r == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) dropped_ = true;
    return;
  }
}

}  // namespace mt
