/*
 * Runs one write of a parameter set on a JobRunner and turns its outcome into the dialog's final
 * state. The constructor builds the bar, the status line, a hidden table and three hidden buttons.
 * Start hands RunWriteJob copies of the target, the set and the verify flag, and forwards progress
 * to the bar. OnFinished keeps the result, picks the status text and the button to show, and calls
 * ShowVerification to compare the read-back set with what was written. While the job runs, Cancel,
 * Escape, the close box and reject all lead to CancelWrite, so the dialog cannot close until the
 * job has ended.
 */
#include "app/parameters/parameter_write_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/parameters/field_widgets.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/text/fill.h"

namespace mt::gui {

ParameterWriteDialog::ParameterWriteDialog(const BoardTarget& target, const ParameterSet& set, bool verify, Language lang,
                                           QWidget* parent)
    : QDialog(parent), target_(target), set_(set), verify_(verify), lang_(lang), runner_(std::make_unique<JobRunner>(this)) {
  setWindowTitle(T("param.write.title", lang));
  progress_ = new QProgressBar(this);
  // The bar starts on the write scale; the read-back later switches it to kReadProgressRange and
  // starts again from zero.
  progress_->setRange(0, kWriteProgressRange);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  table_ = new QTableWidget(0, 3, this);
  table_->setHorizontalHeaderLabels(
      {T("param.diff.col.field", lang), T("param.write.col.written", lang), T("param.diff.col.board", lang)});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->hide();
  ok_ = new QPushButton(T("param.write.ok", lang), this);
  error_ = new QPushButton(T("param.write.error_button", lang), this);
  // OK and Error stay hidden until OnFinished picks one of them; with auto-default off, Enter
  // never presses them.
  for (QPushButton* b : {ok_, error_}) {
    b->setAutoDefault(false);
    b->hide();
  }
  cancel_ = new QPushButton(T("param.write.cancel_button", lang), this);
  cancel_->setAutoDefault(false);
  cancel_->hide();
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(error_, &QPushButton::clicked, this, &QDialog::reject);
  connect(cancel_, &QPushButton::clicked, this, &ParameterWriteDialog::CancelWrite);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(error_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  // The minimum width is 44 'M' glyphs in the bar's font, which leaves room for the status
  // messages.
  setMinimumWidth(progress_->fontMetrics().horizontalAdvance(QString(44, 'M')));

  // Positions are clamped to the bar's current maximum, which changes when the read-back switches
  // scales.
  connect(runner_.get(), &JobRunner::Progress, this,
          [this](int position) { progress_->setValue(std::clamp(position, 0, progress_->maximum())); });
}

ParameterWriteDialog::~ParameterWriteDialog() {
  // The job ends (and the board leaves its setting mode) before the dialog goes.
  runner_.reset();
}

bool ParameterWriteDialog::Running() const { return runner_->IsRunning(); }

void ParameterWriteDialog::Start() {
  // started_ makes a second call do nothing, so a dialog runs at most one job.
  if (started_) return;
  started_ = true;
  status_->setText(T("param.write.running", lang_));
  cancel_->show();
  // The job lambda gets its own copies of the target, the set and the flag instead of reading them
  // through this.
  const BoardTarget target = target_;
  const ParameterSet set = set_;
  const bool verify = verify_;
  runner_->Start(
      [target, set, verify, this](JobContext& ctx) {
        auto writeProgress = [&ctx](int position) { ctx.ReportProgress(position); };
        auto readProgress = [&ctx, this](int position) {
          // Position 0 on the read callback marks the start of the read-back. It is not reported;
          // instead the bar and the status text are switched through ctx.Post.
          if (position == 0) {
            // The read-back runs on the read bar's scale.
            ctx.Post([this] {
              progress_->setRange(0, kReadProgressRange);
              progress_->setValue(0);
              status_->setText(T("param.write.verifying", lang_));
            });
            return;
          }
          ctx.ReportProgress(position);
        };
        // The context's cancel flag is passed in, so runner_->Cancel() in CancelWrite reaches the
        // running write.
        return RunWriteJob(target, set, verify, {&ctx.Cancel(), writeProgress, {}}, readProgress);
      },
      [this](WriteJobResult result) { OnFinished(std::move(result)); });
}

bool ParameterWriteDialog::WrittenAndVerified() const {
  // Example: written with verify off gives true; with verify on, a failed read-back gives false
  // even though the set was written.
  return result_.Written() &&
         (!result_.verifyAsked || (result_.readBack.result.Done() && verification_.Clean()));
}

void ParameterWriteDialog::OnFinished(WriteJobResult result) {
  result_ = std::move(result);
  finished_ = true;
  // After this, Cancel is gone for good. Port busy shows no button at all; every other outcome
  // shows exactly one of OK or Error.
  cancel_->hide();
  const ParameterResult& r = result_.result;
  // Every failure names the transaction behind it, as bmsctl does.
  const QString message = Qs(WriteOutcomeMessage(r, lang_));
  switch (r.outcome) {
    case ParameterOutcome::kPortBusy:
      // No button: the technician closes the dialog and tries again later.
      status_->clear();
      ShowMessage(this, QMessageBox::Question, T("title.prompt", lang_), message);
      break;
    case ParameterOutcome::kCancelled: status_->setText(T("param.write.cancelled", lang_)); error_->show(); break;
    case ParameterOutcome::kPortError:
      status_->clear();
      ShowMessage(this, QMessageBox::NoIcon, QString(), message);
      error_->show();
      break;
    case ParameterOutcome::kAfeMismatch:
    case ParameterOutcome::kNoAnswer:
      status_->clear();
      ShowMessage(this, QMessageBox::Question, T("title.prompt", lang_), message);
      error_->show();
      break;
    case ParameterOutcome::kFailed:
      status_->setText(message);
      error_->show();
      break;
    case ParameterOutcome::kDone:
      progress_->setValue(progress_->maximum());
      if (cancelAsked_ && !result_.readBack.ran) {
        // The cancel came after the store had gone out: the board holds the set.
        status_->setText(T("param.write.stored_before_cancel", lang_));
        ok_->show();
      } else {
        ShowVerification();
      }
      break;
  }
  emit JobFinished();
  if (closeAsked_) {
    // The dialog goes at once; what happened to the board is said all the same.
    if (!status_->text().isEmpty()) ShowMessage(this, QMessageBox::Information, T("title.prompt", lang_), status_->text());
    reject();
  }
}

void ParameterWriteDialog::CancelWrite() {
  // The checks ignore clicks after the job has ended, and stop a second Escape or close from
  // overwriting the stopping text.
  if (!Running() || cancelAsked_) return;
  cancelAsked_ = true;
  cancel_->setEnabled(false);
  status_->setText(T("param.write.stopping", lang_));
  runner_->Cancel();
}

void ParameterWriteDialog::ShowVerification() {
  if (!result_.verifyAsked) {
    status_->setText(T("param.write.stored", lang_));
    ok_->show();
    return;
  }
  if (!result_.readBack.result.Done()) {
    status_->setText(T("param.write.readback_failed", lang_));
    error_->show();
    return;
  }
  // The written set is compared with the set read back, for the target's front-end chip type;
  // notTaken holds the field rows and registers holds the register names.
  verification_ = VerifyWrittenSet(set_, result_.readBack.set, target_.afe, lang_);
  if (verification_.Clean()) {
    status_->setText(T("param.write.verified", lang_));
    ok_->show();
    return;
  }
  // Example: three fields not held gives count 3, and registers are joined with ", " into one line
  // under it.
  QString text = Qs(TrFill("param.write.not_taken", lang_, {{"count", verification_.notTaken.size()}}));
  if (!verification_.registers.empty()) {
    std::string list;
    for (const auto& r : verification_.registers) list += (list.empty() ? "" : ", ") + r;
    text += "\n" + Qs(TrFill("param.write.registers_differ", lang_, {{"registers", list}}));
  }
  status_->setText(text);
  const auto& rows = verification_.notTaken;
  // There is one row for each field not held: its label (with the file key as tooltip), the value
  // written and the value the board returned. When only registers differ, the table stays hidden.
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const RowDifference& d = rows[static_cast<size_t>(r)];
    auto* label = new QTableWidgetItem(FieldText(d.before));
    label->setToolTip(Qs(d.before.key));
    table_->setItem(r, 0, label);
    table_->setItem(r, 1, new QTableWidgetItem(ShownValue(d.before, lang_)));
    table_->setItem(r, 2, new QTableWidgetItem(ShownValue(d.after, lang_)));
  }
  table_->setVisible(!rows.empty());
  error_->show();
}

void ParameterWriteDialog::closeEvent(QCloseEvent* event) {
  // When no job is running, including before Start, the close goes ahead as usual.
  if (!Running()) {
    QDialog::closeEvent(event);
    return;
  }
  // Stop at the next safe point; the dialog closes when the job has ended.
  closeAsked_ = true;
  CancelWrite();
  event->ignore();
}

void ParameterWriteDialog::keyPressEvent(QKeyEvent* event) {
  if (Running()) {
    // Escape cancels the write; Enter does not end the dialog.
    if (event->key() == Qt::Key_Escape) CancelWrite();
    event->accept();
    return;
  }
  // Not running and not finished means the job has not started or has not reported yet. Every key
  // is swallowed so Escape cannot close the dialog in that gap.
  if (!finished_) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ParameterWriteDialog::reject() {
  // Escape reaches reject() too: while the write runs it only cancels.
  if (Running()) {
    CancelWrite();
    return;
  }
  QDialog::reject();
}

}  // namespace mt::gui
