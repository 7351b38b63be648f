#pragma once
// The write dialog: waits for the port, writes and stores the page's set on
// the page's behalf with a progress bar, reads it back when asked and lists
// every field the board does not hold as written, and ends with one button,
// "OK" when the set went in (and, when verified, read back the same) or
// "Error" when it did not, naming the register that failed. While the write
// runs, Cancel (or Escape, or the close box) stops it before the next
// register: the board leaves its setting mode without storing and the
// dialog says nothing was stored (or, when the store had already gone out,
// that the values are stored).
#include <QDialog>
#include <memory>

#include "app/parameters/parameter_jobs.h"
#include "core/parameters/parameter_verify.h"
#include "core/text/language.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace mt::gui {

class JobRunner;

class ParameterWriteDialog : public QDialog {
  Q_OBJECT

 public:
  ParameterWriteDialog(const BoardTarget& target, const ParameterSet& set, bool verify, Language lang,
                       QWidget* parent = nullptr);
  ~ParameterWriteDialog() override;

  // Starts the job (once).
  void Start();
  bool Running() const;

  // The outcome, once finished.
  bool Finished() const { return finished_; }
  const WriteJobResult& Result() const { return result_; }
  // Written, and (when verify was asked) read back exactly.
  bool WrittenAndVerified() const;
  const WriteVerification& Verification() const { return verification_; }

  QProgressBar* Progress() const { return progress_; }
  QLabel* StatusText() const { return status_; }
  QTableWidget* NotTakenTable() const { return table_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* ErrorButton() const { return error_; }
  QPushButton* CancelButton() const { return cancel_; }
  // Stops a running write at its next safe point (Cancel, Escape).
  void CancelWrite();

 signals:
  void JobFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void OnFinished(WriteJobResult result);
  void ShowVerification();

  BoardTarget target_;
  ParameterSet set_;
  bool verify_;
  Language lang_;
  std::unique_ptr<JobRunner> runner_;
  bool started_ = false;
  bool finished_ = false;
  bool closeAsked_ = false;
  bool cancelAsked_ = false;
  WriteJobResult result_;
  WriteVerification verification_;

  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace mt::gui
