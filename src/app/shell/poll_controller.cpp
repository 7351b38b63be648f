#include "app/shell/poll_controller.h"

#include "app/shell/job_runner.h"
#include "core/comm/port_busy.h"

namespace mt::gui {

// What the cycles share with the controller: the records they keep from
// cycle to cycle (touched by one cycle at a time, never by the window) and
// the clock-write request.
struct PollController::Shared {
  PollRecords records;
  std::atomic<int> clockWriteRequest{0};
};

PollController::PollController(QObject* parent)
    : QObject(parent), runner_(new JobRunner(this)), shared_(std::make_shared<Shared>()) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &PollController::Tick);
}

PollController::~PollController() {
  // Cancels a running cycle and waits for it (it stops between two
  // transactions and closes its session) before the timer and the records go.
  delete runner_;
}

void PollController::Start() {
  stopped_ = false;
  timer_.start();
}

void PollController::Stop() {
  stopped_ = true;
  timer_.stop();
}

bool PollController::CycleRunning() const { return runner_->IsRunning(); }

void PollController::RequestClockWrite() { shared_->clockWriteRequest = 1; }

void PollController::Tick() {
  // Skipped, not queued, while the last cycle runs or another job holds the
  // port. The session takes the flag only if it is still free when the cycle
  // starts on its thread; if another job took it in between, the cycle ends
  // at once without a word.
  if (runner_->IsRunning() || !IsPortFree()) return;
  PollRequest request;
  request.link = link_;
  request.address = address_;
  request.clockWriteRequest = &shared_->clockWriteRequest;
  auto shared = shared_;
  // Posted reports run on the window thread only while the runner (a child
  // of this controller) exists, so `this` is alive whenever they run.
  auto job = [this, shared, request](JobContext& ctx) {
    auto postEnd = [this, &ctx, shared, address = request.address](const PollResult& result) {
      auto copy = std::make_shared<const PollRecords>(shared->records);
      ctx.Post([this, result, address, copy] { emit CycleEnded(result, address, copy); });
    };
    PollCallbacks callbacks;
    callbacks.underWay = [this, &ctx] { ctx.Post([this] { emit CycleStarted(); }); };
    callbacks.cycleEnded = postEnd;
    // The runner closes the port and frees the flag before PollOnce returns,
    // so both are free again by CycleFinished.
    const PollResult result = PollOnce(request, shared->records, callbacks, &ctx.Cancel());
    if (result.outcome == PollOutcome::kPortError) postEnd(result);
  };
  ++cyclesStarted_;
  runner_->Start(std::move(job), [this] { emit CycleFinished(); });
}

}  // namespace mt::gui
