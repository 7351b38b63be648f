#include "core/comm/posix_line.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/transport.h"

namespace mt {
namespace {

// Bytes at the end of a reply read as they come rather than after a sleep,
// and the shortest rest of a reply worth a sleep.
constexpr int64_t kTailBytes = 3;
constexpr int64_t kSleepFromBytes = 16;

int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int PollFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, std::max(timeoutMs, 0));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
    // A hung-up line with nothing left to read is a failure, not data.
    if ((p.revents & POLLHUP) && !(p.revents & events)) return -1;
    return r;
  }
}

FdRead ReadWithDeadline(int fd, uint8_t* buffer, size_t max, int64_t deadlineMs, uint32_t baud) {
  FdRead result;
  const int64_t intervalUs = static_cast<int64_t>(QuietIntervalMs(baud)) * 1000;
  const int64_t byteUs = WireByteUs(baud);
  const int64_t deadlineUs = deadlineMs * 1000;
  int64_t lastUs = 0;  // when the last bytes were seen
  while (result.got < max) {
    int64_t waitUs = deadlineUs - NowUs();
    if (result.got > 0) {
      const int64_t quietUntil = lastUs + intervalUs;
      // The rest of the reply is on the wire: let the first half of it
      // arrive before reading again, instead of waking for every byte. The
      // second half is waited for on the line itself (on a busy machine a
      // timer wakes later than the line does), so the read still ends when
      // the reply does.
      const int64_t restUs = static_cast<int64_t>(max - result.got) * byteUs;
      // A short rest (a word's reply) is read as it comes.
      if (restUs >= kSleepFromBytes * byteUs) {
        const int64_t marginUs = std::max(kTailBytes * byteUs, restUs / 2);
        const int64_t restUntil = std::min({lastUs + restUs - marginUs, quietUntil, deadlineUs});
        const int64_t sleepUs = restUntil - NowUs();
        if (sleepUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleepUs));
      }
      waitUs = std::min(deadlineUs, quietUntil) - NowUs();
    }
    const int waitMs = waitUs <= 0 ? 0 : static_cast<int>((waitUs + 999) / 1000);
    const int ready = PollFor(fd, POLLIN, waitMs);
    if (ready < 0) result.lost = true;
    if (ready <= 0) break;  // quiet line, deadline, or a vanished line
    const ssize_t r = ::read(fd, buffer + result.got, max - result.got);
    if (r > 0) {
      result.got += static_cast<size_t>(r);
      lastUs = NowUs();
    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      result.lost = true;
      break;
    }
    if (result.got == 0 && NowUs() >= deadlineUs) break;
  }
  return result;
}

bool WriteBefore(int fd, const uint8_t* bytes, size_t n, int64_t deadlineMs, bool socket) {
  size_t sent = 0;
  while (sent < n) {
    const ssize_t w = socket ? ::send(fd, bytes + sent, n - sent, MSG_NOSIGNAL) : ::write(fd, bytes + sent, n - sent);
    if (w > 0) {
      sent += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const int64_t remaining = deadlineMs - TickMs();
    if (remaining <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    const int ready = PollFor(fd, POLLOUT, static_cast<int>(remaining));
    if (ready == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (ready < 0) {
      errno = socket ? EPIPE : EIO;  // the line failed or hung up
      return false;
    }
  }
  return true;
}

bool DrainInput(int fd) {
  uint8_t scratch[512];
  for (;;) {
    const ssize_t r = ::read(fd, scratch, sizeof scratch);
    if (r > 0) continue;
    if (r == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

}  // namespace mt
