#include "app/shell/job_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// ThreadSanitizer builds (the tsan preset): Debian's Qt is not built with
// it, so it cannot see the locking inside Qt's event queue, and a function a
// job thread hands to the window thread would look like a race with the
// window thread that runs or drops it. PostToWindow states what the queue
// guarantees, for the handed-over function only: everything the job thread
// did before posting happens before that function runs or is destroyed.
// Races on anything else stay visible. In other builds this is a plain post.
#if defined(__SANITIZE_THREAD__)
#define MT_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MT_TSAN_BUILD 1
#endif
#endif
#ifdef MT_TSAN_BUILD
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace mt::gui {
namespace {
std::atomic<int> gJobsRunning{0};

#ifdef MT_TSAN_BUILD
// The posted function, taking in on the window thread what its poster
// released (as the event queue's own lock does).
template <typename Fn>
struct HandedOver {
  QObject* key;
  Fn fn;
  HandedOver(QObject* k, Fn f) : key(k), fn(std::move(f)) {}
  HandedOver(HandedOver&&) = default;
  ~HandedOver() { __tsan_acquire(key); }
  void operator()() {
    __tsan_acquire(key);
    fn();
  }
};
#endif

// Runs `fn` on `receiver`'s thread, after everything posted to it before.
template <typename Fn>
void PostToWindow(QObject* receiver, Fn fn) {
#ifdef MT_TSAN_BUILD
  __tsan_release(receiver);
  // The event Qt allocates and fills here is read only on the window thread.
  __tsan_ignore_thread_begin();
  QMetaObject::invokeMethod(receiver, HandedOver<Fn>(receiver, std::move(fn)), Qt::QueuedConnection);
  __tsan_ignore_thread_end();
#else
  QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
#endif
}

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
    PostToWindow(receiver, std::move(fn));
  }
};

void JobContext::ReportProgress(int value) const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->receiver) return;
  JobRunner* runner = shared_->receiver;
  PostToWindow(runner, [runner, value]() { emit runner->Progress(value); });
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
        PostToWindow(runner,
                     [runner, deliver = std::move(deliver)]() mutable { runner->OnJobReturned(std::move(deliver)); });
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
