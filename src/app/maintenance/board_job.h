#pragma once
// What the service pages (calibration, control functions, history) share to
// run a board job: where the board is at the moment of the press, the job
// run through the core's board-job runner on the job's thread (the page's
// wait, stop bits and port texts from the core's table), and the messages
// a job ends with, shown in the interface language.
#include <QMessageBox>
#include <QString>
#include <functional>
#include <utility>

#include "app/shell/board_target.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "core/comm/board_job.h"
#include "core/comm/job_result.h"
#include "core/comm/link_settings.h"
#include "core/maintenance/maintenance_port.h"

class QLineEdit;
class QWidget;

namespace mt::gui {

// A job for JobRunner: runs `work(const JobLine&)` (an operation over the
// open line, returning Result<Outcome>) through the board-job runner with a
// session of `kind` on the target's link, cancelled with the runner. The
// port is closed and the flag freed before the result goes back to the
// window.
template <BoardOutcome Outcome, typename Work>
auto SessionJob(BoardJobKind kind, BoardTarget target, Work work) {
  return [kind, target = std::move(target), work = std::move(work)](JobContext& ctx) mutable {
    return RunBoardJob<Outcome>(SessionFor(kind, target.link), ctx.Hooks(), work);
  };
}

// Shows a job's closing message, with the transaction that failed beneath
// it when one did. Nothing when it has no text or the job was cancelled
// (the window is closing: nobody waits for the answer).
template <BoardOutcome Outcome>
void ShowJobEnd(QWidget* parent, const MaintenanceMessage& message, const Result<Outcome>& result, Language lang);
// `end` tells the main window's status line how the job ended.
void ShowJobMessage(QWidget* parent, const MaintenanceMessage& message, const TransactionFailure& failure,
                    JobEnd end, Language lang);
// A message of the catalogue with its title key and icon.
void ShowKeyMessage(QWidget* parent, QMessageBox::Icon icon, const char* titleKey, const char* textKey, Language lang);
QMessageBox::Icon BoxIcon(MessageIcon icon);

template <BoardOutcome Outcome>
void ShowJobEnd(QWidget* parent, const MaintenanceMessage& message, const Result<Outcome>& result, Language lang) {
  if (result.Cancelled()) return;
  ShowJobMessage(parent, message, message.namesFailure ? result.failure : TransactionFailure{},
                 result.Done() ? JobEnd::kSucceeded : JobEnd::kFailed, lang);
}

// The bytes of a secret field, and the field emptied. QString copies cannot
// be wiped, so the field is read once and cleared at once.
std::string TakeSecret(QLineEdit* field);
// Overwrites and empties a secret held in a std::string.
void WipeSecret(std::string& secret);

// A password on its way to the board: every copy overwrites its bytes when
// it goes, whether the job ran or not.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText(SecretText&& other) noexcept : text_(other.text_) { WipeSecret(other.text_); }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      WipeSecret(text_);
      text_ = other.text_;
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      WipeSecret(text_);
      text_ = other.text_;
      WipeSecret(other.text_);
    }
    return *this;
  }
  ~SecretText() { WipeSecret(text_); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace mt::gui
