/*
 * The transport code shared by Linux and Windows. Open checks and stores the speed, then calls
 * Connect. Connect looks up host and port, tries the addresses in turn under one time limit, and
 * records why it failed. Write and ReadFor turn the stored speed into deadlines for the tcp::
 * socket calls. When a call reports the connection gone, dropped_ is set: writes then fail, reads
 * only wait, and Loss reports the drop until Close or a successful Connect clears it.
 */
#include "core/comm/tcp_transport.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/tcp_socket.h"

namespace mt {

TcpTransport::~TcpTransport() { Close(); }

bool TcpTransport::Connect() {
  // Both errors are reset first, so LastOpenError and LastErrno describe only this attempt.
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
    // A lookup failure with a system error behind it is kOther; without one, the host is taken as
    // unknown.
    lastErrno_ = code != 0 ? tcp::LookupErrno(code) : 0;
    lastError_ = lastErrno_ != 0 ? OpenError::kOther : OpenError::kHostNotFound;
    return false;
  }
  // Each address the name gives (IPv6 and IPv4) in turn, within one limit.
  const int64_t deadline = TickMs() + connectLimitMs_;
  int err = 0;
  // The loop stops at the first address that connects. err keeps the error of the last address
  // tried, and ConnectError reports it when none connects.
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
  // An open transport is left as it is, and the new speed is not taken.
  if (fd_ != tcp::kNoSocket) return true;
  // A speed of 0 is refused before any connection is made, because every read and write deadline
  // is worked out from it.
  if (baudRate == 0) {
    lastError_ = OpenError::kBadSettings;
    return false;
  }
  baud_ = baudRate;
  return Connect();
}

bool TcpTransport::Close() {
  // dropped_ is cleared even when nothing was open, so Loss reads kNone after any Close.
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

bool TcpTransport::Write(const uint8_t* bytes, size_t n) {
  if (fd_ == tcp::kNoSocket || dropped_) return false;
  // Each byte gets its line time plus 1 ms, plus one second overall: 8 bytes at a ByteTimeMs of 1
  // give now + 2 * 8 + 1000 = now + 1016 ms.
  const int64_t deadline = TickMs() + static_cast<int64_t>(ByteTimeMs(baud_) + 1) * static_cast<int64_t>(n) + 1000;
  const tcp::SendEnd end = tcp::SendBefore(fd_, bytes, n, deadline);
  // A time-out leaves dropped_ unchanged, so the next write may still succeed.
  if (end == tcp::SendEnd::kDropped) dropped_ = true;
  return end == tcp::SendEnd::kSent;
}

size_t TcpTransport::ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) {
  if (fd_ == tcp::kNoSocket || max == 0) return 0;
  // The wait is the shorter of the read time worked out from the speed and the caller's limit; a
  // negative limit counts as 0.
  const int64_t deadline = TickMs() + std::min<int64_t>(TotalReadMs(baud_, max), std::max(maxWaitMs, 0));
  if (dropped_) {
    // Nothing more can come: wait out the caller's time so its loop does not spin.
    const int64_t left = deadline - TickMs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
    return 0;
  }
  const LineRead read = tcp::ReceiveBefore(fd_, buffer, max, deadline, baud_);
  if (read.lost) dropped_ = true;
  return read.got;
}

void TcpTransport::DiscardInput() {
  if (fd_ != tcp::kNoSocket && !dropped_ && !tcp::DropWaitingInput(fd_)) dropped_ = true;
}

}  // namespace mt
