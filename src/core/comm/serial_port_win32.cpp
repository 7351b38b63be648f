#include "core/comm/serial_port.h"

// The Windows COM port: CreateFileW on \\.\COMn (exclusive by nature: a
// port another program holds does not open), the line set through the DCB,
// reads and writes bounded by COMMTIMEOUTS, PurgeComm to throw away input,
// FlushFileBuffers to wait until the sent bytes have left.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/paced_read.h"
#include "core/files/native_path.h"

namespace mt {
namespace {

// The driver's receive and transmit queues asked for at open.
constexpr DWORD kQueueBytes = 4096;

// "COM5" and "com12" become \\.\COM5 and \\.\COM12 (the only form that
// reaches COM10 and above); a name given with its \\.\ prefix, or any other
// device path, is used as it is.
std::wstring DeviceName(const std::string& port) {
  const std::wstring wide = NativePath(port).wstring();
  if (port.size() > 3 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o') &&
      (port[2] == 'M' || port[2] == 'm') &&
      std::all_of(port.begin() + 3, port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return L"\\\\.\\" + wide;
  }
  return wide;
}

BYTE StopBitsOf(int code) { return code == kOneStopBit ? ONESTOPBIT : TWOSTOPBITS; }

// The line went away under the job: the adapter was pulled out, or the
// driver gave up on it.
bool MeansDeviceGone(DWORD error) {
  switch (error) {
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BROKEN_PIPE: return true;
    default: return false;
  }
}

}  // namespace

OpenError OpenErrorFromWin32(unsigned long err) {
  switch (err) {
    case ERROR_SUCCESS: return OpenError::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DEV_NOT_EXIST: return OpenError::kNotFound;
    // Windows answers "access denied" for a COM port that another program
    // has open; a sharing or lock violation (a driver that lets one program
    // lock the line) says the same.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return OpenError::kBusy;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return OpenError::kNotATerminal;
    case ERROR_INVALID_PARAMETER: return OpenError::kBadSettings;
    default: return OpenError::kOther;
  }
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& portName, uint32_t baudRate, int stopBits) {
  if (open_) return true;
  if (!SettingsFitToOpen(portName, baudRate)) return false;
  const HANDLE h = ::CreateFileW(DeviceName(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    lastErrno_ = static_cast<int>(::GetLastError());
    lastError_ = OpenErrorFromWin32(static_cast<unsigned long>(lastErrno_));
    return false;
  }
  handle_ = h;
  readWaitMs_ = -1;
  name_ = portName;
  // A device without line settings (a file, a printer) is no serial line.
  DCB probe{};
  probe.DCBlength = sizeof probe;
  if (!::GetCommState(h, &probe)) {
    lastErrno_ = static_cast<int>(::GetLastError());
    lastError_ = OpenError::kNotATerminal;
    CloseFd();
    return false;
  }
  ::SetupComm(h, kQueueBytes, kQueueBytes);
  if (!ApplyLine(baudRate, stopBits, false)) {
    lastErrno_ = static_cast<int>(::GetLastError());
    lastError_ = OpenError::kBadSettings;
    CloseFd();
    return false;
  }
  // Writes may take the bytes' wire time plus 20 ms (the board link's rule).
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // reads: set per read (ReadSome)
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(ByteTimeMs(baudRate) + 1);
  timeouts.WriteTotalTimeoutConstant = 20;
  if (!::SetCommTimeouts(h, &timeouts)) {
    lastErrno_ = static_cast<int>(::GetLastError());
    lastError_ = OpenError::kBadSettings;
    CloseFd();
    return false;
  }
  ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  open_ = true;
  return true;
}

bool SerialPort::ApplyLine(uint32_t baudRate, int stopBits, bool resetParity) {
  if (!handle_ || baudRate == 0 || !IsLineSpeed(baudRate)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle_, &dcb)) return false;
  dcb.BaudRate = baudRate;
  dcb.ByteSize = 8;
  dcb.StopBits = StopBitsOf(stopBits);
  if (resetParity) {
    dcb.Parity = NOPARITY;
    dcb.fParity = FALSE;
  }
  // Raw bytes, no flow control of any kind, RTS held asserted.
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!::SetCommState(handle_, &dcb)) return false;
  baud_ = baudRate;
  return true;
}

bool SerialPort::SetLineFormat(uint32_t baudRate, int stopBits) {
  if (!handle_) return false;
  if (!ApplyLine(baudRate, stopBits, true)) {
    if (MeansDeviceGone(::GetLastError())) lost_ = true;
    Close();
    return false;
  }
  // The write time-out follows the new speed.
  COMMTIMEOUTS timeouts{};
  if (::GetCommTimeouts(handle_, &timeouts)) {
    timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(ByteTimeMs(baudRate) + 1);
    ::SetCommTimeouts(handle_, &timeouts);
  }
  open_ = true;
  return true;
}

void SerialPort::SetParity(char letter) {
  if (!open_ || !handle_) return;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle_, &dcb)) return;
  switch (letter) {
    case 'e': case 'E': dcb.Parity = EVENPARITY; break;
    case 'o': case 'O': dcb.Parity = ODDPARITY; break;
    case 'm': case 'M': dcb.Parity = MARKPARITY; break;
    case 's': case 'S': dcb.Parity = SPACEPARITY; break;
    default: dcb.Parity = NOPARITY; break;
  }
  dcb.fParity = dcb.Parity != NOPARITY;
  ::SetCommState(handle_, &dcb);
}

void SerialPort::NoteFailure(unsigned long error) {
  if (MeansDeviceGone(error)) lost_ = true;
}

bool SerialPort::Write(const uint8_t* bytes, size_t n) {
  if (!open_ || !handle_) return false;
  size_t sent = 0;
  while (sent < n) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - sent, 0x10000));
    if (!::WriteFile(handle_, bytes + sent, chunk, &wrote, nullptr)) {
      NoteFailure(::GetLastError());
      return false;
    }
    if (wrote == 0) return false;  // the write time-out passed
    sent += wrote;
  }
  return true;
}

bool SerialPort::Drain() {
  if (!open_ || !handle_) return false;
  if (::FlushFileBuffers(handle_)) return true;
  NoteFailure(::GetLastError());
  return false;
}

bool SerialPort::SetReadWait(int waitMs) {
  if (readWaitMs_ == waitMs) return true;
  COMMTIMEOUTS timeouts{};
  if (!::GetCommTimeouts(handle_, &timeouts)) {
    NoteFailure(::GetLastError());
    return false;
  }
  // 0: return at once with what the driver holds (interval MAXDWORD, no
  // total); else: wait at most waitMs for the bytes asked for.
  timeouts.ReadIntervalTimeout = waitMs <= 0 ? MAXDWORD : 0;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = waitMs <= 0 ? 0 : static_cast<DWORD>(waitMs);
  if (!::SetCommTimeouts(handle_, &timeouts)) {
    NoteFailure(::GetLastError());
    return false;
  }
  readWaitMs_ = waitMs;
  return true;
}

long SerialPort::ReadFile(uint8_t* buffer, size_t max, int waitMs) {
  if (!SetReadWait(waitMs)) return kReadFailed;
  DWORD got = 0;
  if (!::ReadFile(handle_, buffer, static_cast<DWORD>(std::min<size_t>(max, 0x10000)), &got, nullptr)) {
    NoteFailure(::GetLastError());
    return kReadFailed;
  }
  return static_cast<long>(got);
}

long SerialPort::ReadSome(uint8_t* buffer, size_t max, int waitMs) {
  // What the driver holds already.
  const long ready = ReadFile(buffer, max, 0);
  if (ready != 0 || waitMs <= 0) return ready;
  // Else the first byte, waited for at most waitMs (a read of one byte ends
  // as that byte arrives, on every driver), and what came with it.
  const int64_t startMs = TickMs();
  const long first = ReadFile(buffer, 1, waitMs);
  if (first < 0) return first;
  if (first == 0) return TickMs() - startMs + 1 < waitMs ? kReadAgain : kReadQuiet;
  const long rest = max > 1 ? ReadFile(buffer + 1, max - 1, 0) : 0;
  return 1 + std::max(rest, 0L);
}

size_t SerialPort::Read(uint8_t* buffer, size_t max) {
  return ReadFor(buffer, max, static_cast<int>(TotalReadMs(baud_, max)));
}

size_t SerialPort::ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) {
  if (!open_ || !handle_ || max == 0) return 0;
  const int64_t deadline = TickMs() + std::min<int64_t>(TotalReadMs(baud_, max), std::max(maxWaitMs, 0));
  const LineRead read = PacedRead(buffer, max, deadline, baud_, [this](uint8_t* into, size_t room, int waitMs) {
    return ReadSome(into, room, waitMs);
  });
  if (read.got == 0 && lost_) {
    // A vanished line reads as a silent one: wait out the time the caller
    // gave instead of returning at once, so a caller's read loop does not spin.
    const int64_t left = deadline - TickMs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
  }
  return read.got;
}

void SerialPort::DiscardInput() {
  if (handle_) ::PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT);
}

void SerialPort::CloseFd() {
  if (handle_) ::CloseHandle(handle_);
  handle_ = nullptr;
}

bool SerialPort::Close() {
  // A loss stays known after the close (a failed SetLineFormat closes the
  // port): the job's last failure still names it. Open starts afresh.
  const bool had = handle_ != nullptr;
  const bool ok = had && ::CloseHandle(handle_) != 0;
  handle_ = nullptr;
  open_ = false;
  return ok;
}

}  // namespace mt
