#include "sim/pty_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace mt::sim {
namespace {

// A link left behind by a simulator that was killed: a symlink to a pty
// that no longer exists. Anything else at the path is somebody's file, or
// the link of a simulator still running, and stays untouched.
bool IsStalePtyLink(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return false;
  const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
  if (ec || target.string().rfind("/dev/pts/", 0) != 0) return false;
  return !std::filesystem::exists(target, ec) && !ec;
}

}  // namespace

PtySimulator::~PtySimulator() { Stop(); }

bool PtySimulator::OpenLine(std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    CloseLine();
    return false;
  };
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail("grantpt/unlockpt");
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
  slavePath_ = name;
  // Keep one slave descriptor open: the line stays up between the tool's
  // opens, and the slave side starts raw (no echo of requests back to us).
  slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeeper_ < 0) return fail("open slave");
  termios tio{};
  if (::tcgetattr(slaveKeeper_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveKeeper_, TCSANOW, &tio);
  }
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return fail("eventfd");
  return true;
}

bool PtySimulator::MakeLink(const std::string& linkPath, std::string* error) {
  std::error_code ec;
  const std::filesystem::path path(linkPath);
  const bool occupied = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  if (occupied) {
    if (!IsStalePtyLink(path)) {
      if (error) *error = "the path exists and is not a stale link of a stopped simulator; remove it or choose another";
      return false;
    }
    std::filesystem::remove(path, ec);
  }
  // Fails (instead of replacing) when something appeared at the path meanwhile.
  std::filesystem::create_symlink(slavePath_, path, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  linkPath_ = linkPath;
  return true;
}

long PtySimulator::Receive(uint8_t* buffer, size_t max, int64_t& arrivedUs) {
  if (master_ < 0) return -1;
  pollfd p[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int ready = ::poll(p, 2, -1);
  if (!Running() || (ready > 0 && (p[1].revents & POLLIN))) return -1;
  if (ready <= 0) return 0;
  if (!(p[0].revents & POLLIN)) {
    // No slave open right now (POLLHUP) or a passing error: keep serving.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  }
  const ssize_t r = ::read(master_, buffer, max);
  arrivedUs = SimNowUs();
  return r > 0 ? static_cast<long>(r) : 0;
}

bool PtySimulator::Send(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs) {
  SleepUntil(firstDueUs);
  for (size_t i = 0; i < bytes.size() && Running() && master_ >= 0;) {
    // Paced: one byte per byte-time; unpaced: everything at once.
    const size_t chunk = byteUs ? 1 : bytes.size() - i;
    if (byteUs) SleepUntil(firstDueUs + static_cast<int64_t>(i + 1) * byteUs);
    const ssize_t w = ::write(master_, bytes.data() + i, chunk);
    if (w > 0) {
      i += static_cast<size_t>(w);
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
  return master_ >= 0;
}

LineSeen PtySimulator::Line() const {
  // The speed the tool last set on the line (the slave side).
  LineSeen line;
  termios tio{};
  if (slaveKeeper_ < 0 || ::tcgetattr(slaveKeeper_, &tio) != 0) return line;
  static const struct {
    speed_t code;
    uint32_t baud;
  } kSpeeds[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                 {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
  const speed_t code = ::cfgetospeed(&tio);
  for (const auto& s : kSpeeds) {
    if (s.code == code) line.baud = s.baud;
  }
  return line;
}

void PtySimulator::DropLine() {
  // The line vanishes: the device node goes away and the tool's reads and
  // writes fail, as when an adapter is pulled out.
  if (master_ >= 0) ::close(master_);
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  master_ = slaveKeeper_ = -1;
}

void PtySimulator::WakeForStop() {
  if (wake_ >= 0) {
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
}

void PtySimulator::CloseLine() {
  DropLine();
  if (wake_ >= 0) ::close(wake_);
  wake_ = -1;
  if (!linkPath_.empty()) {
    // Only our own link: whatever replaced it meanwhile is not ours to delete.
    std::error_code ec;
    const std::filesystem::path path(linkPath_);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
        std::filesystem::read_symlink(path, ec) == std::filesystem::path(slavePath_) && !ec) {
      std::filesystem::remove(path, ec);
    }
    linkPath_.clear();
  }
}

bool PtySimulator::ToolHoldsLine() const {
  // Descriptors of this process open on the slave, beyond the one we keep.
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError) == slavePath_ && !linkError) ++count;
  }
  return count > (slaveKeeper_ >= 0 ? 1 : 0);
}

}  // namespace mt::sim
