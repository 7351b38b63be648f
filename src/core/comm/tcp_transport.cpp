#include "core/comm/tcp_transport.h"

#include <string>

#include "core/comm/delay.h"
#include "core/comm/tcp_socket.h"

namespace mt {

TcpTransport::~TcpTransport() { Close(); }

bool TcpTransport::Connect() {
  lastError_ = OpenError::kNone;
  lastErrno_ = 0;
  if (!tcp::StartSockets()) {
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
  const int code = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found);
  if (code != 0 || !found) {
    lastErrno_ = code != 0 ? tcp::LookupErrno(code) : 0;
    lastError_ = lastErrno_ != 0 ? OpenError::kOther : OpenError::kHostNotFound;
    return false;
  }
  // Each address the name gives (IPv6 and IPv4) in turn, within one limit.
  const int64_t deadline = TickMs() + connectLimitMs_;
  int err = 0;
  for (const addrinfo* a = found; a && fd_ == tcp::kNoSocket; a = a->ai_next) {
    fd_ = tcp::ConnectOne(*a, deadline, err);
    if (TickMs() >= deadline) break;
  }
  ::freeaddrinfo(found);
  if (fd_ == tcp::kNoSocket) {
    lastErrno_ = err;
    lastError_ = tcp::ConnectError(err);
    return false;
  }
  dropped_ = false;
  return true;
}

bool TcpTransport::Open(uint32_t baudRate, int) {
  if (fd_ != tcp::kNoSocket) return true;
  if (baudRate == 0) {
    lastError_ = OpenError::kBadSettings;
    return false;
  }
  baud_ = baudRate;
  return Connect();
}

bool TcpTransport::Close() {
  dropped_ = false;
  if (fd_ == tcp::kNoSocket) return false;
  const bool ok = tcp::CloseSocket(fd_);
  fd_ = tcp::kNoSocket;
  return ok;
}

bool TcpTransport::Reconnect() {
  if (fd_ != tcp::kNoSocket) tcp::CloseSocket(fd_);
  fd_ = tcp::kNoSocket;
  return Connect();
}

bool TcpTransport::SetLineFormat(uint32_t baudRate, int) {
  if (fd_ == tcp::kNoSocket) return false;
  // The read time-outs follow the speed the job expects the converter to run at.
  if (baudRate) baud_ = baudRate;
  return true;
}

}  // namespace mt
