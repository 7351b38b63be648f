#include "sim/pty_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace mt::sim {
namespace {

int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The speed the tool last set on the line (the slave side).
LineSeen LineOf(int slave) {
  LineSeen line;
  termios tio{};
  if (slave < 0 || ::tcgetattr(slave, &tio) != 0) return line;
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

}  // namespace

PtySimulator::PtySimulator(const SimOptions& options) : bus_(MakeSimBus(options)), faults_(options.faults) {}

PtySimulator::~PtySimulator() { Stop(); }

bool PtySimulator::Start(std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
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
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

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

void PtySimulator::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  master_ = slaveKeeper_ = -1;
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

void PtySimulator::HangUp() {
  // The line vanishes: the device node goes away and the tool's reads and
  // writes fail, as when an adapter is pulled out.
  hungUp_ = true;
  if (master_ >= 0) ::close(master_);
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  master_ = slaveKeeper_ = -1;
}

void PtySimulator::Pause(int64_t microseconds) {
  const int64_t until = NowUs() + microseconds;
  while (running_ && NowUs() < until) {
    const int64_t left = until - NowUs();
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left, 20000)));
  }
}

void PtySimulator::SendReply(std::vector<uint8_t> bytes, bool faulted) {
  if (faulted && faults_.garbage) {
    static const uint8_t kJunk[] = {0x00, 0x5A, 0xFF};
    bytes.insert(bytes.begin(), std::begin(kJunk), std::end(kJunk));
  }
  uint32_t baud = 0;
  {
    std::lock_guard lock(bus_->Mutex());
    baud = bus_->PacingBaud();
  }
  const int64_t byteUs = baud ? 10'000'000 / baud : 0;
  const bool split = faulted && faults_.split;
  const size_t splitAt = split ? bytes.size() / 2 : bytes.size();
  int64_t t0 = NowUs();
  for (size_t i = 0; i < bytes.size() && running_ && master_ >= 0;) {
    if (i == splitAt && split) {
      Pause(30000);
      t0 = NowUs() - static_cast<int64_t>(i) * byteUs;
    }
    // Paced: one byte per byte-time; unpaced: everything up to the split at once.
    size_t chunk = byteUs ? 1 : (i < splitAt ? splitAt - i : bytes.size() - i);
    if (byteUs) {
      const int64_t due = t0 + static_cast<int64_t>(i + 1) * byteUs;
      if (due > NowUs()) Pause(due - NowUs());
    }
    const ssize_t w = ::write(master_, bytes.data() + i, chunk);
    if (w > 0) {
      i += static_cast<size_t>(w);
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
}

void PtySimulator::Run() {
  int64_t last = NowUs();
  uint8_t buffer[4096];
  while (running_ && master_ >= 0) {
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    const int64_t now = NowUs();
    {
      std::lock_guard lock(bus_->Mutex());
      bus_->Advance(static_cast<double>(now - last) / 1e6);
    }
    last = now;
    if (ready <= 0 || !(p.revents & POLLIN)) {
      // POLLHUP here only means no slave is open right now: keep serving.
      if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const ssize_t r = ::read(master_, buffer, sizeof buffer);
    if (r <= 0) continue;
    const int64_t arrived = NowUs();
    std::vector<SimReply> replies;
    uint32_t baud = 0;
    {
      std::lock_guard lock(bus_->Mutex());
      if (bus_->Options().recordFrames) bus_->SetLineSeen(LineOf(slaveKeeper_));
      replies = bus_->Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(r)));
      baud = bus_->PacingBaud();
    }
    for (auto& reply : replies) {
      // After N replies the line goes away when the next request comes:
      // closing the master at once would also throw away the last reply,
      // still unread in the line's buffer.
      if (faults_.hangupAfter > 0 && repliesSent_ >= faults_.hangupAfter) {
        HangUp();
        return;
      }
      // The line faults strike only replies to their target, and at most
      // `times` of them.
      const bool targeted = faults_.target == kFaultEveryReply ||
                            (faults_.target == kFaultOtherFramings ? reply.reg < 0 : reply.reg == faults_.target);
      if (!targeted || (faults_.times > 0 && faultsStruck_ >= faults_.times)) {
        Answer(std::move(reply), arrived, static_cast<int64_t>(r), baud, false);
        continue;
      }
      if (faults_.hangupAtTarget) {
        HangUp();
        return;
      }
      ++requestsSeen_;
      bool struck = false;
      if (faults_.dropEveryN > 0 && requestsSeen_ % faults_.dropEveryN == 0) {
        ++faultsStruck_;
        continue;
      }
      if (faults_.corruptEveryN > 0 && requestsSeen_ % faults_.corruptEveryN == 0 && reply.bytes.size() >= 3) {
        reply.bytes[reply.bytes.size() - 3] ^= 0xFF;
        struck = true;
      }
      struck = struck || faults_.delayMs > 0 || faults_.split || faults_.garbage;
      if (struck) ++faultsStruck_;
      Answer(std::move(reply), arrived, static_cast<int64_t>(r), baud, true);
    }
  }
}

void PtySimulator::Answer(SimReply reply, int64_t arrived, ssize_t requestBytes, uint32_t baud, bool faulted) {
  // The request took its wire time to arrive; the reply starts after it.
  if (baud && reply.afterRequestWire) {
    const int64_t requestUs = static_cast<int64_t>(requestBytes) * 10'000'000 / baud;
    const int64_t due = arrived + requestUs;
    if (due > NowUs()) Pause(due - NowUs());
  }
  if (faulted && faults_.delayMs > 0) Pause(static_cast<int64_t>(faults_.delayMs) * 1000);
  SendReply(std::move(reply.bytes), faulted);
  ++repliesSent_;
}

bool PtySimulator::SettingMode(uint8_t address) {
  std::lock_guard lock(bus_->Mutex());
  const BoardState* board = bus_->Board(address);
  return board && board->settingMode;
}

void PtySimulator::SetBootTarget(int chip, uint32_t bootBaud) {
  std::lock_guard lock(bus_->Mutex());
  bus_->SetBootTarget(chip, bootBaud);
}

}  // namespace mt::sim
