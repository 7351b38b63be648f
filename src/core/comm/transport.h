#pragma once
// A transport: the line a job talks over, one implementation per kind of
// line, chosen from the port text by MakeTransport (core/comm/port_address.h):
//
//   /dev/ttyUSB0, /dev/serial/by-id/...  SerialPort     (POSIX termios)
//   tcp://host:port                      TcpTransport   (serial-to-Ethernet converter, transparent mode)
//   sim: / sim:NAME                      MemoryTransport (the simulated board inside this program)
//
// Jobs see only SerialLink (bytes, deadlines) and LineControl (drain, line
// format, parity); the port session owns the transport. A new kind of line
// (a Windows COM port) is one more implementation and one more row of the
// factory; no job changes.
#include <cstdint>

#include "core/comm/line_control.h"
#include "core/comm/open_error.h"
#include "core/comm/serial_link.h"

namespace mt {

// Stop-bit codes as the link settings hand them over: 0 one, 1 one and a half,
// 2 two (one and a half is taken as two on POSIX).
enum StopBitsCode : int { kOneStopBit = 0, kOnePointFiveStopBits = 1, kTwoStopBits = 2 };

class Transport : public SerialLink, public LineControl {
 public:
  // Opens the line at this speed (it also sets the read time-outs) and
  // stop-bit code, 8 data bits. Already open: true, nothing changes.
  virtual bool Open(uint32_t baudRate, int stopBits) = 0;
  // Closes the line; false when it was not open. Idempotent.
  virtual bool Close() = 0;
  virtual bool IsOpen() const = 0;
  // Why the last Open failed, and the system's error number behind it (0 when none).
  virtual OpenError LastOpenError() const = 0;
  virtual int LastErrno() const { return 0; }
};

// The line's per-byte time of the time-out rule, t = 14400 / baud in ms,
// and the quiet interval t + 21 ms that ends a read after its first byte.
inline int ByteTimeMs(uint32_t baud) { return baud ? static_cast<int>(14400 / baud) : 0; }
inline int QuietIntervalMs(uint32_t baud) { return ByteTimeMs(baud) + 21; }
// What a read of `max` bytes may take at most: (t + 1) * max + 1000 ms.
inline int64_t TotalReadMs(uint32_t baud, size_t max) {
  return static_cast<int64_t>(ByteTimeMs(baud) + 1) * static_cast<int64_t>(max) + 1000;
}
// One byte's time on the wire (start, 8 data bits, stop) in microseconds.
inline int64_t WireByteUs(uint32_t baud) { return baud ? 10'000'000 / baud : 0; }

}  // namespace mt
