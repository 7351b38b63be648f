#pragma once
// One board job at a time, off the window thread. Start() runs a job on a
// worker thread of its own; the job reports progress and intermediate
// results through its JobContext, and the outcome comes back to the window
// thread as the last thing the job delivers (queued, in the order the job
// made them: the equivalent of the worker messages the pages always had).
//
// The job reaches the board through the core's board-job runner (which
// owns the line for the job's run, with its page's wait limit), called on
// the worker thread; the window thread never waits on the line.
// Cancel() asks the job to stop at its next safe point; a job that entered
// the board's setting mode leaves it before it ends.
//
//   runner_->Start(
//       [target](JobContext& ctx) { return RunReadJob(target, ctx.Hooks()); },
//       [this](ReadJobResult result) { OnReadEnded(result); });
#include <QObject>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

#include "core/comm/board_job.h"
#include "core/comm/cancel_token.h"

namespace mt::gui {

// What a running job sees of its runner. Callable from the worker thread.
class JobContext {
 public:
  const CancelToken& Cancel() const { return *cancel_; }
  bool IsCancelled() const { return cancel_->IsCancelled(); }
  // Progress 0..100 (or any scale the page uses), delivered as Progress().
  void ReportProgress(int value) const;
  // Runs `fn` on the window thread, after everything posted before it.
  // Nothing runs once the runner is gone.
  void Post(std::function<void()> fn) const;
  // The hooks a core job takes: this job's cancel token, and progress
  // delivered as the runner's Progress().
  JobHooks Hooks() const {
    return {cancel_, [this](int value) { ReportProgress(value); }, {}};
  }

 private:
  friend class JobRunner;
  struct Shared;
  JobContext(std::shared_ptr<Shared> shared, const CancelToken* cancel) : shared_(std::move(shared)), cancel_(cancel) {}
  std::shared_ptr<Shared> shared_;
  const CancelToken* cancel_;
};

class JobRunner : public QObject {
  Q_OBJECT

 public:
  explicit JobRunner(QObject* parent = nullptr);
  // Cancels a running job and waits for it to end (it leaves the setting
  // mode and closes the port first), so nothing outlives the window.
  ~JobRunner() override;

  // Starts `job` on a worker thread; `done(result)` runs on the window
  // thread after the job returned. False (and nothing runs) while a job of
  // this runner is still running.
  template <typename Job, typename Done>
  bool Start(Job job, Done done) {
    using Result = std::invoke_result_t<Job&, JobContext&>;
    if constexpr (std::is_void_v<Result>) {
      return StartErased([job = std::move(job), done = std::move(done)](JobContext& ctx) mutable {
        job(ctx);
        return std::function<void()>([done = std::move(done)]() mutable { done(); });
      });
    } else {
      return StartErased([job = std::move(job), done = std::move(done)](JobContext& ctx) mutable {
        auto result = job(ctx);
        return std::function<void()>(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
      });
    }
  }

  bool IsRunning() const { return running_; }
  // Asks the running job to stop at its next safe point.
  void Cancel();
  // Cancels and waits until the running job has ended, at most `limitMs`;
  // its outcome is still delivered by the event loop. True when no job runs
  // any more. For closing the window.
  bool CancelAndWait(int limitMs);

  // Jobs running in the whole process (tests and the window's close).
  static int JobsRunning();

 signals:
  void Started();
  void Progress(int value);
  // After the job's `done` ran; the runner is free again.
  void Finished();

 private:
  using ErasedJob = std::function<std::function<void()>(JobContext&)>;
  bool StartErased(ErasedJob job);
  void OnJobReturned(std::function<void()> deliver);

  std::shared_ptr<JobContext::Shared> shared_;
  std::shared_ptr<CancelToken> cancel_;
  std::thread worker_;
  bool running_ = false;
};

}  // namespace mt::gui
