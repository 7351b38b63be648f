/*
 * The tcp:: socket calls over winsock. A function-local static Winsock starts the library on first
 * use, and each socket is made non-blocking after it is created. WaitFor wraps select() for every
 * wait on a connect, send or receive. Sends are loops that wait for the socket to become writable
 * until the deadline; reads go through PacedRead, with a callback that maps select and recv
 * results to its read codes. ConnectError maps WSAGetLastError values to OpenError.
 */
#include "core/comm/tcp_transport.h"

// Windows: the converter's TCP stream over winsock, non-blocking, waited on
// with select() under the same deadlines as on Linux.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "core/comm/delay.h"
#include "core/comm/paced_read.h"
#include "core/comm/tcp_socket.h"

namespace mt::tcp {
namespace {

// Winsock is started once for the process and stopped at its end.
class Winsock {
 public:
  // Asks for winsock 2.2. A failed start leaves ready_ false, and the static is never built again,
  // so StartSockets reports false for the rest of the process.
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
  // A negative timeout counts as 0 and is split into seconds and microseconds: 2500 ms gives 2 s
  // and 500000 µs.
  limit.tv_sec = std::max(timeoutMs, 0) / 1000;
  limit.tv_usec = (std::max(timeoutMs, 0) % 1000) * 1000;
  // Winsock ignores the first argument. The socket goes in the read or the write set as asked, and
  // always in the exception set, where a failed non-blocking connect shows up.
  const int r = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &limit);
  if (r == SOCKET_ERROR) return -1;
  if (r == 0) return 0;
  // A socket flagged only as failed gives -1; one flagged both failed and ready counts as ready.
  if (FD_ISSET(s, &failed) && !FD_ISSET(s, &ready)) return -1;
  return 1;
}

}  // namespace

bool StartSockets() {
  // Built on the first call and destroyed at process exit, which runs WSACleanup.
  static const Winsock winsock;
  return winsock.Ready();
}

// Windows has no separate system error behind a failed lookup.
int LookupErrno(int) { return 0; }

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

Socket ConnectOne(const addrinfo& a, int64_t deadline, int& err) {
  const SOCKET s = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
  if (s == INVALID_SOCKET) {
    err = ::WSAGetLastError();
    return kNoSocket;
  }
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  if (::connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) != 0) {
    err = ::WSAGetLastError();
    // WSAEWOULDBLOCK means the connect is in progress; any other error ends this address.
    if (err != WSAEWOULDBLOCK) {
      ::closesocket(s);
      return kNoSocket;
    }
    const int64_t left = deadline - TickMs();
    const int ready = left > 0 ? WaitFor(s, true, static_cast<int>(left)) : 0;
    err = 0;
    if (ready == 0) {
      err = WSAETIMEDOUT;
    } else if (ready < 0) {
      // On a failed wait the reason is read from SO_ERROR; when that read fails or holds no error,
      // the address is reported as refused.
      int len = sizeof err;
      if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0 || err == 0)
        err = WSAECONNREFUSED;
    }
    if (err != 0) {
      ::closesocket(s);
      return kNoSocket;
    }
  }
  // Small requests go out at once, not held back for the next one.
  const BOOL on = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  return static_cast<Socket>(s);
}

bool CloseSocket(Socket s) { return ::closesocket(static_cast<SOCKET>(s)) == 0; }

SendEnd SendBefore(Socket socket, const uint8_t* bytes, size_t n, int64_t deadline) {
  const SOCKET s = static_cast<SOCKET>(socket);
  size_t sent = 0;
  while (sent < n) {
    // Each send is capped at 64 KiB (1 << 16) so the count fits the int that send takes.
    const int w = ::send(s, reinterpret_cast<const char*>(bytes + sent), static_cast<int>(std::min<size_t>(n - sent, 1 << 16)), 0);
    if (w > 0) {
      sent += static_cast<size_t>(w);
      continue;
    }
    // A zero return or WSAEWOULDBLOCK falls through to wait for room; any other socket error means
    // the connection is gone.
    if (w == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK) return SendEnd::kDropped;
    const int64_t remaining = deadline - TickMs();
    if (remaining <= 0) return SendEnd::kTimedOut;
    const int ready = WaitFor(s, true, static_cast<int>(remaining));
    if (ready == 0) return SendEnd::kTimedOut;
    if (ready < 0) return SendEnd::kDropped;
  }
  return SendEnd::kSent;
}

LineRead ReceiveBefore(Socket socket, uint8_t* buffer, size_t max, int64_t deadline, uint32_t baud) {
  const SOCKET s = static_cast<SOCKET>(socket);
  return PacedRead(buffer, max, deadline, baud, [s](uint8_t* into, size_t room, int waitMs) -> long {
    const int ready = WaitFor(s, false, waitMs);
    if (ready < 0) return kReadFailed;
    if (ready == 0) return kReadQuiet;
    // Each recv is capped at 64 KiB as well, to fit its int length.
    const int r = ::recv(s, reinterpret_cast<char*>(into), static_cast<int>(std::min<size_t>(room, 1 << 16)), 0);
    if (r > 0) return r;
    if (r == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) return kReadFailed;  // closed by the converter
    return kReadAgain;
  });
}

bool DropWaitingInput(Socket socket) {
  char scratch[512];
  for (;;) {
    const int r = ::recv(static_cast<SOCKET>(socket), scratch, sizeof scratch, 0);
    if (r > 0) continue;
    // Reaching here, a would-block means the input is drained (true); a close (0) or any other
    // error gives false.
    return r != 0 && ::WSAGetLastError() == WSAEWOULDBLOCK;
  }
}

}  // namespace mt::tcp
