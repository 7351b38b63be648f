#include "app/shell/poll_controller.h"

#include <mutex>

#include "core/comm/port_busy.h"

namespace mt::gui {
namespace {
std::atomic<int> gThreadsAlive{0};
}  // namespace

// What a cycle's thread shares with the controller: the records it keeps
// from cycle to cycle, the clock-write request, and the controller to report
// to (null once the controller is gone).
struct PollController::Shared {
  std::mutex mutex;
  PollController* receiver = nullptr;
  PollRecords records;
  std::atomic<int> clockWriteRequest{0};

  template <typename Fn>
  void Post(Fn fn) {
    std::lock_guard lock(mutex);
    if (!receiver) return;
    PollController* self = receiver;
    QMetaObject::invokeMethod(self, [self, fn = std::move(fn)]() { fn(self); }, Qt::QueuedConnection);
  }
};

PollController::PollController(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->receiver = this;
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &PollController::Tick);
}

PollController::~PollController() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
  }
  if (worker_.joinable()) {
    if (running_) worker_.detach();  // it owns what it touches through shared_
    else worker_.join();
  }
}

int PollController::ThreadsAlive() { return gThreadsAlive.load(); }

void PollController::Start() {
  stopped_ = false;
  timer_.start();
}

void PollController::Stop() {
  stopped_ = true;
  timer_.stop();
}

void PollController::RequestClockWrite() { shared_->clockWriteRequest = 1; }

void PollController::Tick() {
  // Skipped, not queued, while the last cycle runs or another operation
  // holds the port.
  if (running_ || !IsPortFree()) return;
  if (worker_.joinable()) worker_.join();
  running_ = true;
  ++cyclesStarted_;
  auto shared = shared_;
  PollRequest request;
  request.link = link_;
  request.address = address_;
  ++gThreadsAlive;
  worker_ = std::thread([shared, request]() mutable {
    request.clockWriteRequest = &shared->clockWriteRequest;
    PollCallbacks callbacks;
    callbacks.statusChanged = [&](int status) {
      shared->Post([status](PollController* self) { self->readStatus_ = status; emit self->StatusChanged(status); });
    };
    callbacks.cycleEnded = [&](int status) {
      auto copy = std::make_shared<const PollRecords>(shared->records);
      shared->Post([status, copy](PollController* self) { emit self->CycleEnded(status, copy); });
    };
    (void)PollOnce(request, shared->records, callbacks);  // takes and frees the port through a PortSession
    shared->Post([](PollController* self) { self->OnWorkerDone(); });
    --gThreadsAlive;
  });
}

void PollController::OnWorkerDone() {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  emit CycleFinished();
}

}  // namespace mt::gui
