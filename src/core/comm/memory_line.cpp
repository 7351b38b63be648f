/*
 * Implements the in-memory line. One mutex guards both queues and all flags. Tool writes go
 * untimed into toBoard_, while board replies go into toTool_ with the steady-clock microsecond
 * time each byte becomes readable. Two condition variables wake each side. gone_ makes the tool
 * side fail; shut_ also sets gone_ and ends the board's wait. A process-wide registry, under its
 * own mutex, maps names to shared lines.
 */
#include "core/comm/memory_line.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/comm/transport.h"

namespace mt {
namespace {

std::mutex g_registryMutex;
std::map<std::string, std::shared_ptr<MemoryLine>>& Registry() {
  // A function-local static, so the map exists once it is first used.
  static std::map<std::string, std::shared_ptr<MemoryLine>> lines;
  return lines;
}

std::chrono::steady_clock::time_point AtUs(int64_t us) {
  // Turns a LineNowUs value back into a time point; valid because both use the steady clock's
  // epoch.
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(us));
}

}  // namespace

int64_t LineNowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

OpenError MemoryLine::AttachTool() {
  std::lock_guard lock(mutex_);
  if (gone_ || shut_) return OpenError::kNotFound;
  if (attached_) return OpenError::kBusy;
  attached_ = true;
  // Reply bytes left for an earlier tool are dropped so a new open does not read a stale reply;
  // pending request bytes stay.
  toTool_.clear();
  return OpenError::kNone;
}

void MemoryLine::DetachTool() {
  std::lock_guard lock(mutex_);
  attached_ = false;
}

bool MemoryLine::ToolWrite(const uint8_t* bytes, size_t n) {
  {
    std::lock_guard lock(mutex_);
    if (gone_ || shut_) return false;
    // The first byte of a batch stamps the arrival time BoardRead reports; later writes before the
    // board reads do not move it.
    if (toBoard_.empty()) toBoardSinceUs_ = LineNowUs();
    toBoard_.insert(toBoard_.end(), bytes, bytes + n);
  }
  boardWake_.notify_all();
  return true;
}

size_t MemoryLine::ToolRead(uint8_t* buffer, size_t max, int64_t deadlineMs, uint32_t baud, bool& lost) {
  lost = false;
  // The deadline comes from TickMs, also steady-clock based, so milliseconds times 1000 compare
  // directly with byte due times.
  const int64_t intervalUs = static_cast<int64_t>(QuietIntervalMs(baud)) * 1000;
  const int64_t deadlineUs = deadlineMs * 1000;
  size_t got = 0;
  int64_t lastDue = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    const int64_t now = LineNowUs();
    // Take the bytes that have arrived, as a reader on a real line would:
    // a gap longer than the quiet interval ends the read before it.
    while (got < max && !toTool_.empty() && toTool_.front().dueUs <= now) {
      // With a 25 ms interval and bytes due at 1000, 2000 and 40000 us, the third is more than
      // 25000 us after the second, so it waits for a later read.
      if (got > 0 && toTool_.front().dueUs > lastDue + intervalUs) break;
      lastDue = toTool_.front().dueUs;
      buffer[got++] = toTool_.front().byte;
      toTool_.pop_front();
    }
    if (got == max) break;
    // After the last byte taken, a quiet interval ends the read with what it has.
    if (got > 0 && now >= lastDue + intervalUs) break;
    // Bytes already due are taken first; a lost line is reported only when nothing more can come.
    if (gone_) {
      lost = true;
      break;
    }
    if (now >= deadlineUs) break;
    // Sleep until the read can end: the byte that completes it, the end of
    // the quiet interval, or the deadline; a new reply wakes it earlier.
    int64_t wakeUs = deadlineUs;
    if (got > 0) wakeUs = std::min(wakeUs, lastDue + intervalUs);
    // Walks the queued bytes that could still fill the read. A gap longer than the interval moves
    // the wake-up to the quiet-interval end before it; otherwise the wake-up is when the last
    // wanted byte is due.
    if (!toTool_.empty()) {
      const size_t wanted = std::min(max - got, toTool_.size());
      int64_t previous = got > 0 ? lastDue : toTool_.front().dueUs;
      for (size_t i = 0; i < wanted; ++i) {
        const int64_t due = toTool_[i].dueUs;
        if ((got > 0 || i > 0) && due > previous + intervalUs) {
          wakeUs = std::min(wakeUs, previous + intervalUs);
          break;
        }
        previous = due;
        if (i + 1 == wanted) wakeUs = std::min(wakeUs, due);
      }
    }
    // The loop re-checks everything after each wake, so early or spurious wake-ups only cost one
    // pass.
    toolWake_.wait_until(lock, AtUs(std::max(wakeUs, now)));
  }
  return got;
}

void MemoryLine::ToolDiscard() {
  std::lock_guard lock(mutex_);
  const int64_t now = LineNowUs();
  // What has arrived goes; what is still on the wire comes in later.
  while (!toTool_.empty() && toTool_.front().dueUs <= now) toTool_.pop_front();
}

void MemoryLine::SetFormat(const MemoryLineFormat& format) {
  std::lock_guard lock(mutex_);
  format_ = format;
}

bool MemoryLine::ToolAttached() const {
  std::lock_guard lock(mutex_);
  return attached_;
}

MemoryLineFormat MemoryLine::Format() const {
  std::lock_guard lock(mutex_);
  return format_;
}

long MemoryLine::BoardRead(uint8_t* buffer, size_t max, int waitMs, int64_t& arrivedUs) {
  std::unique_lock lock(mutex_);
  // A negative waitMs waits with no time limit.
  if (waitMs < 0) boardWake_.wait(lock, [this] { return shut_ || !toBoard_.empty(); });
  else boardWake_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return shut_ || !toBoard_.empty(); });
  // Shutdown wins over pending bytes: they are not returned.
  if (shut_) return -1;
  const size_t n = std::min(max, toBoard_.size());
  std::copy_n(toBoard_.begin(), n, buffer);
  toBoard_.erase(toBoard_.begin(), toBoard_.begin() + static_cast<std::ptrdiff_t>(n));
  arrivedUs = toBoardSinceUs_;
  // Restamped so bytes left behind by a small `max` count as arriving at this read; an emptied
  // queue is stamped again by the next ToolWrite.
  toBoardSinceUs_ = LineNowUs();
  return static_cast<long>(n);
}

void MemoryLine::BoardSend(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs) {
  {
    std::lock_guard lock(mutex_);
    if (gone_ || shut_) return;
    int64_t due = firstDueUs;
    for (const uint8_t b : bytes) {
      // First due 1000 with byteUs 100 puts three bytes at 1100, 1200 and 1300.
      due += byteUs;
      // Bytes keep their order: none arrives before the one sent ahead of it.
      if (!toTool_.empty()) due = std::max(due, toTool_.back().dueUs);
      toTool_.push_back({b, due});
    }
  }
  toolWake_.notify_all();
}

void MemoryLine::HangUp() {
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
    // Only the tool side is woken; shut_ stays clear, so the board's end keeps waiting for
    // requests that can no longer come.
    toTool_.clear();
    toBoard_.clear();
  }
  toolWake_.notify_all();
}

bool MemoryLine::Gone() const {
  std::lock_guard lock(mutex_);
  return gone_;
}

void MemoryLine::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    shut_ = true;
    // Setting gone_ too makes the tool side fail as well.
    gone_ = true;
  }
  boardWake_.notify_all();
  toolWake_.notify_all();
}

bool PublishMemoryLine(const std::string& name, std::shared_ptr<MemoryLine> line) {
  std::lock_guard lock(g_registryMutex);
  // emplace leaves an existing line in place, and the second member reports whether the insert
  // happened.
  return Registry().emplace(name, std::move(line)).second;
}

void WithdrawMemoryLine(const std::string& name, const MemoryLine* line) {
  std::lock_guard lock(g_registryMutex);
  auto it = Registry().find(name);
  // Comparing the pointer keeps a stale owner from removing a newer line published under the same
  // name.
  if (it != Registry().end() && it->second.get() == line) Registry().erase(it);
}

std::shared_ptr<MemoryLine> FindMemoryLine(const std::string& name) {
  std::lock_guard lock(g_registryMutex);
  auto it = Registry().find(name);
  // The returned shared pointer keeps the line alive after it is withdrawn.
  return it == Registry().end() ? nullptr : it->second;
}

}  // namespace mt
