#pragma once
// TcpTransport: a serial-to-Ethernet converter in transparent mode
// (tcp://host:port), the RS485 bridges installed in battery rooms. The TCP
// stream carries the line's bytes as they are; the board link's deadlines
// hold over it (reads end on the same quiet interval and total time-out as
// on a serial device, worked out from the configured speed).
//
// The converter's own settings govern the serial side: its speed, parity and
// stop bits are set in the converter, so SetLineFormat and SetParity are
// accepted and change nothing, and Drain returns once the bytes are handed
// to the network. A boot-loader download that switches speed therefore needs
// the converter set to the boot loader's speed.
//
// Connecting is limited in time; a connection the converter closes makes the
// next read or write fail with LineLoss::kConnectionDropped, and Reconnect()
// makes one fresh attempt (used to take the board out of its setting mode).
//
// Connecting and opening are one piece of code (tcp_transport.cpp) over the
// system's sockets: POSIX in tcp_transport_posix.cpp, winsock in
// tcp_transport_win32.cpp (tcp_socket.h names what each provides).
#include <cstdint>
#include <string>

#include "core/comm/transport.h"

namespace mt {

class TcpTransport : public Transport {
 public:
#ifdef _WIN32
  // A winsock SOCKET; INVALID_SOCKET reads as -1.
  using Socket = intptr_t;
#else
  using Socket = int;
#endif
  // How long a connection attempt may take.
  static constexpr int kConnectLimitMs = 3000;

  TcpTransport(std::string host, uint16_t port, int connectLimitMs = kConnectLimitMs)
      : host_(std::move(host)), port_(port), connectLimitMs_(connectLimitMs) {}
  ~TcpTransport() override;
  TcpTransport(const TcpTransport&) = delete;
  TcpTransport& operator=(const TcpTransport&) = delete;

  bool Open(uint32_t baudRate, int stopBits) override;
  bool Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  OpenError LastOpenError() const override { return lastError_; }
  int LastErrno() const override { return lastErrno_; }

  bool Write(const uint8_t* bytes, size_t n) override;
  size_t ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) override;
  void DiscardInput() override;
  LineLoss Loss() const override { return dropped_ ? LineLoss::kConnectionDropped : LineLoss::kNone; }
  bool Reconnect() override;

  // The converter's serial side is set in the converter: accepted, no effect.
  bool Drain() override { return fd_ >= 0; }
  bool SetLineFormat(uint32_t baudRate, int) override;
  void SetParity(char) override {}

 private:
  bool Connect();

  std::string host_;
  uint16_t port_;
  int connectLimitMs_;
  Socket fd_ = -1;
  uint32_t baud_ = 0;
  bool dropped_ = false;
  OpenError lastError_ = OpenError::kNone;
  int lastErrno_ = 0;
};

}  // namespace mt
