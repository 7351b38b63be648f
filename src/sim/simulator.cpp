#include "sim/simulator.h"

#include <algorithm>
#include <chrono>

namespace mt::sim {
namespace {

// The pause in the middle of a split reply.
constexpr int64_t kSplitPauseUs = 30000;
// Live values advance in steps no longer than this, however long the line was idle.
constexpr double kAdvanceStepSeconds = 0.25;

}  // namespace

int64_t SimNowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Simulator::Simulator(const SimOptions& options) : bus_(MakeSimBus(options)), faults_(options.faults) {}

Simulator::~Simulator() = default;

bool Simulator::Start(std::string* error) {
  if (running_) return true;
  if (!OpenLine(error)) return false;
  advancedUs_ = SimNowUs();
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Simulator::Stop() {
  const bool wasRunning = running_.exchange(false);
  if (wasRunning || thread_.joinable()) WakeForStop();
  if (thread_.joinable()) thread_.join();
  CloseLine();
}

void Simulator::SleepUntil(int64_t untilUs) const {
  for (int64_t now = SimNowUs(); running_ && now < untilUs; now = SimNowUs()) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(untilUs - now, 20000)));
  }
}

void Simulator::Run() {
  uint8_t buffer[4096];
  while (running_) {
    int64_t arrived = 0;
    const long n = Receive(buffer, sizeof buffer, arrived);
    if (n < 0) break;
    if (n == 0) continue;
    if (!Answer(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), arrived)) break;
  }
}

bool Simulator::Answer(std::span<const uint8_t> request, int64_t arrivedUs) {
  std::vector<SimReply> replies;
  uint32_t baud = 0;
  {
    std::lock_guard lock(bus_->Mutex());
    // The live values move on with the time since the last request.
    const int64_t now = SimNowUs();
    double idle = static_cast<double>(now - advancedUs_) / 1e6;
    advancedUs_ = now;
    while (idle > 0) {
      const double step = std::min(idle, kAdvanceStepSeconds);
      bus_->Advance(step);
      idle -= step;
    }
    if (bus_->Options().recordFrames) bus_->SetLineSeen(Line());
    replies = bus_->Feed(request);
    baud = bus_->PacingBaud();
  }
  const auto requestBytes = static_cast<int64_t>(request.size());
  for (auto& reply : replies) {
    // After N replies the line goes away when the next request comes:
    // closing it at once would also throw away the last reply, still unread.
    if (faults_.hangupAfter > 0 && !hangupAfterSpent_ && repliesSent_ >= faults_.hangupAfter) {
      hangupAfterSpent_ = true;
      HangUp();
      return ServesAfterHangUp();
    }
    // The line faults strike only replies to their target, and at most
    // `times` of them.
    const bool targeted = faults_.target == kFaultEveryReply ||
                          (faults_.target == kFaultOtherFramings ? reply.reg < 0 : reply.reg == faults_.target);
    if (!targeted || (faults_.times > 0 && faultsStruck_ >= faults_.times)) {
      Deliver(std::move(reply), arrivedUs, requestBytes, baud, false);
      continue;
    }
    if (faults_.hangupAtTarget) {
      ++faultsStruck_;
      HangUp();
      return ServesAfterHangUp();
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
    Deliver(std::move(reply), arrivedUs, requestBytes, baud, true);
  }
  return true;
}

void Simulator::Deliver(SimReply reply, int64_t arrivedUs, int64_t requestBytes, uint32_t baud, bool faulted) {
  // The request took its wire time to arrive; the reply starts after it.
  int64_t startUs = SimNowUs();
  if (baud && reply.afterRequestWire) startUs = std::max(startUs, arrivedUs + requestBytes * 10'000'000 / baud);
  if (faulted && faults_.delayMs > 0) startUs += static_cast<int64_t>(faults_.delayMs) * 1000;
  std::vector<uint8_t> bytes = std::move(reply.bytes);
  if (faulted && faults_.garbage) {
    static const uint8_t kJunk[] = {0x00, 0x5A, 0xFF};
    bytes.insert(bytes.begin(), std::begin(kJunk), std::end(kJunk));
  }
  const int64_t byteUs = baud ? 10'000'000 / baud : 0;
  const std::span<const uint8_t> all(bytes);
  if (faulted && faults_.split) {
    // Two parts with a pause between, longer than the line's quiet interval.
    const size_t half = bytes.size() / 2;
    const int64_t secondUs = startUs + static_cast<int64_t>(half) * byteUs + kSplitPauseUs;
    if (Send(all.first(half), startUs, byteUs)) (void)Send(all.subspan(half), secondUs, byteUs);
  } else {
    (void)Send(all, startUs, byteUs);
  }
  ++repliesSent_;
}

void Simulator::HangUp() {
  hungUp_ = true;
  DropLine();
}

bool Simulator::SettingMode(uint8_t address) {
  std::lock_guard lock(bus_->Mutex());
  const BoardState* board = bus_->Board(address);
  return board && board->settingMode;
}

void Simulator::SetBootTarget(int chip, uint32_t bootBaud) {
  std::lock_guard lock(bus_->Mutex());
  bus_->SetBootTarget(chip, bootBaud);
}

}  // namespace mt::sim
