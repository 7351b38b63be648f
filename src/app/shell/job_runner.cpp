#include "app/shell/job_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mt::gui {
namespace {
std::atomic<int> gJobsRunning{0};
}  // namespace

// What a job's thread shares with its runner: the runner to deliver to (null
// once it is gone) and whether the job has returned.
struct JobContext::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  JobRunner* receiver = nullptr;
  bool jobReturned = true;

  void Post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (!receiver) return;
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
  }
};

void JobContext::ReportProgress(int value) const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->receiver) return;
  JobRunner* runner = shared_->receiver;
  QMetaObject::invokeMethod(runner, [runner, value]() { emit runner->Progress(value); }, Qt::QueuedConnection);
}

void JobContext::Post(std::function<void()> fn) const { shared_->Post(std::move(fn)); }

JobRunner::JobRunner(QObject* parent)
    : QObject(parent), shared_(std::make_shared<JobContext::Shared>()), cancel_(std::make_shared<CancelToken>()) {
  shared_->receiver = this;
}

JobRunner::~JobRunner() {
  cancel_->Cancel();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
  }
  if (worker_.joinable()) worker_.join();
}

int JobRunner::JobsRunning() { return gJobsRunning.load(); }

bool JobRunner::StartErased(ErasedJob job) {
  if (running_) return false;
  if (worker_.joinable()) worker_.join();
  running_ = true;
  cancel_ = std::make_shared<CancelToken>();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->jobReturned = false;
  }
  ++gJobsRunning;
  emit Started();
  auto shared = shared_;
  auto cancel = cancel_;
  worker_ = std::thread([shared, cancel, job = std::move(job)]() mutable {
    JobContext ctx(shared, cancel.get());
    std::function<void()> deliver = job(ctx);
    {
      std::lock_guard lock(shared->mutex);
      shared->jobReturned = true;
      if (shared->receiver) {
        JobRunner* runner = shared->receiver;
        QMetaObject::invokeMethod(
            runner, [runner, deliver = std::move(deliver)]() mutable { runner->OnJobReturned(std::move(deliver)); },
            Qt::QueuedConnection);
      }
    }
    shared->ended.notify_all();
    --gJobsRunning;
  });
  return true;
}

void JobRunner::OnJobReturned(std::function<void()> deliver) {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  if (deliver) deliver();
  emit Finished();
}

void JobRunner::Cancel() {
  if (running_) cancel_->Cancel();
}

bool JobRunner::CancelAndWait(int limitMs) {
  if (!running_) return true;
  cancel_->Cancel();
  std::unique_lock lock(shared_->mutex);
  return shared_->ended.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return shared_->jobReturned; });
}

}  // namespace mt::gui
