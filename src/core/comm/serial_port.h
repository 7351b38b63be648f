#pragma once
// SerialPort: the serial device transport, a blocking port over POSIX termios
// (serial_port.cpp) or a Windows COM port (serial_port_win32.cpp).
//
// Opened per operation and closed at its end. Opening is exclusive (a second
// opener fails, as the board's single-master line needs). Reads follow the
// board link's time-out rule: with t = 14400 / baud (ms), a read ends when
// `max` bytes arrived, when the line was quiet for t + 21 ms after the first
// byte, or after the total time-out (t + 1) * max + 1000 ms.
//
// The port is named by its device path on Linux (/dev/ttyUSB0) and by its
// COM name on Windows (COM5, COM12; \\.\COM5 is taken as well).
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/comm/transport.h"

namespace mt {

// The line speeds the port can be opened at, slowest first.
inline constexpr uint32_t kLineSpeeds[] = {1200,   2400,   4800,   9600,   19200,  38400,
                                           57600,  115200, 230400, 460800, 921600};
inline bool IsLineSpeed(uint32_t rate) {
  for (const uint32_t speed : kLineSpeeds)
    if (speed == rate) return true;
  return false;
}

class SerialPort : public Transport {
 public:
  SerialPort() = default;
  // A port for this device path (Windows: COM name), opened by Open(baud, stopBits).
  explicit SerialPort(std::string path) : path_(std::move(path)) {}
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device path with the given baud rate and stop-bit code, 8 data
  // bits, raw mode, RTS asserted where the line has modem controls, both
  // buffers flushed. Already open: returns true and changes nothing.
  bool Open(const std::string& portName, uint32_t baudRate, int stopBits);
  bool Open(uint32_t baudRate, int stopBits) override { return Open(path_, baudRate, stopBits); }
  // Reprograms an open port: baud, 8 data bits, no parity, stop bits. On
  // failure the port is closed.
  bool SetLineFormat(uint32_t baudRate, int stopBits) override;
  // 'e' even, 'o' odd, 'm' mark, 's' space (any case), else none.
  void SetParity(char letter) override;
  bool Write(const uint8_t* bytes, size_t n) override;
  // Waits until every byte written has left the port (Write returns once
  // the bytes are queued). False on a closed port or a failed line.
  bool Drain() override;
  size_t Read(uint8_t* buffer, size_t max);
  size_t ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) override;
  void DiscardInput() override;
  LineLoss Loss() const override { return lost_ ? LineLoss::kDeviceGone : LineLoss::kNone; }
  bool Close() override;

  bool IsOpen() const override { return open_; }
  const std::string& Name() const { return name_; }
  uint32_t BaudRate() const { return baud_; }
  OpenError LastOpenError() const override { return lastError_; }
  // errno on Linux, the Win32 error code on Windows.
  int LastErrno() const override { return lastErrno_; }

 private:
  // Starts an open afresh (no error, no lost line) and checks what it was
  // given: false, with the error set, when no port is named or the speed
  // is not one the port can be opened at.
  bool SettingsFitToOpen(const std::string& portName, uint32_t baudRate) {
    lastError_ = OpenError::kNone;
    lastErrno_ = 0;
    lost_ = false;
    if (!portName.empty() && IsLineSpeed(baudRate)) return true;
    lastError_ = portName.empty() ? OpenError::kNotFound : OpenError::kBadSettings;
    return false;
  }
  bool ApplyLine(uint32_t baudRate, int stopBits, bool resetParity);
  void CloseFd();

  std::string path_;
#ifdef _WIN32
  // Reads up to `max` bytes, waiting at most waitMs for the first: what the
  // driver has, or the first bytes to come.
  long ReadSome(uint8_t* buffer, size_t max, int waitMs);
  // One ReadFile under a read time-out of waitMs (0: only what is there).
  long ReadFile(uint8_t* buffer, size_t max, int waitMs);
  bool SetReadWait(int waitMs);
  void NoteFailure(unsigned long error);
  void* handle_ = nullptr;  // the COM device; nullptr when closed
  int readWaitMs_ = -1;     // the read time-out the driver holds now (-1 unknown)
#else
  int fd_ = -1;
#endif
  bool open_ = false;
  bool lost_ = false;
  uint32_t baud_ = 0;
  std::string name_;
  OpenError lastError_ = OpenError::kNone;
  int lastErrno_ = 0;
};

inline std::vector<uint32_t> SupportedBaudRates() { return {std::begin(kLineSpeeds), std::end(kLineSpeeds)}; }

}  // namespace mt
