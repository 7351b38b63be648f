/*
 * The POSIX SerialPort. It opens a termios device exclusively and sets it raw with 8 data bits at
 * one of kLineSpeeds. Writes and reads are bounded by deadlines through the posix_line helpers. A
 * failure with EIO, ENXIO or ENODEV sets lost_, which Loss reports as a vanished device. lost_
 * survives Close until the next Open clears it through SettingsFitToOpen. CloseFd, unlike Close,
 * leaves open_ alone and is used only before Open sets it.
 */
#include "core/comm/serial_port.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "core/comm/delay.h"
#include "core/comm/posix_line.h"

namespace mt {
namespace {

// The termios code of each of the port's line speeds, in their order.
constexpr speed_t kSpeedCodes[] = {B1200,  B2400,   B4800,   B9600,   B19200, B38400,
                                   B57600, B115200, B230400, B460800, B921600};
// Index i in both tables is the same speed, so BaudCode can translate by position.
static_assert(std::size(kSpeedCodes) == std::size(kLineSpeeds));

// For example, 9600 sits at index 3 and yields B9600. An unknown rate returns false and leaves
// code untouched.
bool BaudCode(uint32_t rate, speed_t& code) {
  for (size_t i = 0; i < std::size(kLineSpeeds); ++i) {
    if (kLineSpeeds[i] == rate) {
      code = kSpeedCodes[i];
      return true;
    }
  }
  return false;
}

}  // namespace

OpenError OpenErrorFromErrno(int err) {
  switch (err) {
    case 0: return OpenError::kNone;
    case ENOENT:
    case ENODEV:
    case ENXIO: return OpenError::kNotFound;
    case EACCES:
    case EPERM: return OpenError::kNoPermission;
    case EBUSY:
    // EWOULDBLOCK is what a non-blocking flock reports when another process holds the lock.
    case EWOULDBLOCK: return OpenError::kBusy;
    case ENOTTY: return OpenError::kNotATerminal;
    default: return OpenError::kOther;
  }
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& portName, uint32_t baudRate, int stopBits) {
  // An open port keeps its current speed and stop bits; the arguments are ignored.
  if (open_) return true;
  speed_t code{};
  if (!SettingsFitToOpen(portName, baudRate) || !BaudCode(baudRate, code)) return false;
  // Non-blocking, so open does not wait for carrier and reads and writes return at once. All
  // waiting is done by poll in the posix_line helpers.
  fd_ = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    lastErrno_ = errno;
    lastError_ = OpenErrorFromErrno(lastErrno_);
    return false;
  }
  // Exclusive: refuse a line another program holds, and keep others out.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd_, TIOCEXCL) != 0) {
    // A held flock is reported as busy, like a port refused by TIOCEXCL.
    lastErrno_ = errno == EWOULDBLOCK ? EBUSY : errno;
    lastError_ = OpenErrorFromErrno(lastErrno_);
    CloseFd();
    return false;
  }
  name_ = portName;
  // false keeps whatever parity the device already had.
  if (!ApplyLine(baudRate, stopBits, false)) {
    lastErrno_ = errno;
    lastError_ = lastErrno_ == ENOTTY ? OpenError::kNotATerminal : OpenError::kBadSettings;
    CloseFd();
    return false;
  }
  // Hold RTS asserted where the line has modem controls (a pty has none).
  int rts = TIOCM_RTS;
  (void)::ioctl(fd_, TIOCMBIS, &rts);
  ::tcflush(fd_, TCIOFLUSH);
  open_ = true;
  return true;
}

bool SerialPort::ApplyLine(uint32_t baudRate, int stopBits, bool resetParity) {
  speed_t code{};
  if (fd_ < 0 || baudRate == 0 || !BaudCode(baudRate, code)) {
    errno = EINVAL;
    return false;
  }
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return false;
  // cfmakeraw clears the parity bits, so they are saved first and restored unless resetParity asks
  // for none.
  const tcflag_t parity = tio.c_cflag & (PARENB | PARODD | CMSPAR);
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS | PARENB | PARODD | CMSPAR);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  if (!resetParity) tio.c_cflag |= parity;
  // Any code other than kOneStopBit selects two stop bits.
  if (stopBits != kOneStopBit) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN and VTIME both 0, read returns at once with whatever is queued; the timing comes
  // from poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, code);
  ::cfsetospeed(&tio, code);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  // baud_ changes only on success, because it sets every later read and write deadline.
  baud_ = baudRate;
  return true;
}

bool SerialPort::SetLineFormat(uint32_t baudRate, int stopBits) {
  if (fd_ < 0) return false;
  if (!ApplyLine(baudRate, stopBits, true)) {
    // These errno values mean the device went away; the port is closed either way.
    if (errno == EIO || errno == ENXIO || errno == ENODEV) lost_ = true;
    Close();
    return false;
  }
  open_ = true;
  return true;
}

void SerialPort::SetParity(char letter) {
  if (!open_ || fd_ < 0) return;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return;
  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (letter) {
    case 'e': case 'E': tio.c_cflag |= PARENB; break;
    case 'o': case 'O': tio.c_cflag |= PARENB | PARODD; break;
    case 'm': case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 's': case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  ::tcsetattr(fd_, TCSANOW, &tio);
}

bool SerialPort::Write(const uint8_t* bytes, size_t n) {
  if (!open_ || fd_ < 0) return false;
  // The budget is ByteTimeMs(baud_) + 1 ms per byte plus 20 ms. If ByteTimeMs were 1, ten bytes
  // would get 40 ms.
  const int64_t deadline = TickMs() + static_cast<int64_t>(ByteTimeMs(baud_) + 1) * static_cast<int64_t>(n) + 20;
  if (WriteBefore(fd_, bytes, n, deadline, false)) return true;
  // A POLLOUT failure in WriteBefore arrives here as EIO, so a hung-up device is marked lost.
  if (errno == EIO || errno == ENXIO || errno == ENODEV) lost_ = true;
  return false;
}

bool SerialPort::Drain() {
  if (!open_ || fd_ < 0) return false;
  for (;;) {
    // tcdrain blocks until the output queue has left the line; interrupts are retried.
    if (::tcdrain(fd_) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EIO || errno == ENXIO || errno == ENODEV) lost_ = true;
    return false;
  }
}

size_t SerialPort::Read(uint8_t* buffer, size_t max) {
  return ReadFor(buffer, max, static_cast<int>(TotalReadMs(baud_, max)));
}

size_t SerialPort::ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) {
  if (!open_ || fd_ < 0 || max == 0) return 0;
  // The wait is the smaller of the total time-out for max bytes and the caller's wait, clamped at
  // 0. For example, 1100 ms and 300 ms give 300 ms.
  const int64_t deadline = TickMs() + std::min<int64_t>(TotalReadMs(baud_, max), std::max(maxWaitMs, 0));
  const FdRead read = ReadWithDeadline(fd_, buffer, max, deadline, baud_);
  if (read.lost) lost_ = true;
  // A hung-up line reads as a silent one: wait out the time the caller gave
  // instead of returning at once, so a caller's read loop does not spin.
  if (read.got == 0 && read.lost) {
    const int64_t left = deadline - TickMs();
    // poll with no descriptors serves as a sleep for the remaining time.
    if (left > 0) ::poll(nullptr, 0, static_cast<int>(left));
  }
  return read.got;
}

void SerialPort::CloseFd() {
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  fd_ = -1;
}

void SerialPort::DiscardInput() {
  // Only received data is flushed; queued output still goes out.
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

bool SerialPort::Close() {
  // A loss stays known after the close (a failed SetLineFormat closes the
  // port): the job's last failure still names it. Open starts afresh.
  const bool had = fd_ >= 0;
  // Closing a port that was not open reports false.
  bool ok = had;
  if (had) {
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ok = ::close(fd_) == 0;
  }
  fd_ = -1;
  open_ = false;
  return ok;
}

}  // namespace mt
