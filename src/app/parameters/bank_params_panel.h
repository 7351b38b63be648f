#pragma once
// Parameters across the bank: the sets of the listed packs read in turn (a
// pack that fails is named and skipped), a table of fields as rows and packs
// as columns with every cell that differs from the reference marked (the
// reference a .fig file or one pack), a filter to the differing fields, and
// Push: the reference set (or the fields selected in the table) written to
// the packs one at a time, each read back, with the changes per pack shown
// before anything is sent, progress, Cancel, and a summary per pack. The
// packs' own fields are pushed only when their rows are selected.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/board_target.h"
#include "core/bank/bank_diff.h"
#include "core/bank/bank_push.h"
#include "core/text/language.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace mt::gui {

class JobRunner;

class BankParamsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit BankParamsPanel(TargetSource target, QWidget* parent = nullptr);

  void Relabel(Language lang);
  // The addresses whose sets are read (the bank page's list).
  void SetAddressSource(std::function<std::vector<int>()> source) { addresses_ = std::move(source); }

  // Reads every listed pack's set.
  void ReadSets();
  // Takes a .fig file as the reference; false with the reason shown.
  bool LoadReference(const QString& path);
  // The reference: 0 the file, 1 + i the i-th pack read.
  void ChooseReference(int index);
  // What Push would write to each pack (fields in .fig order); empty for a
  // pack that already holds it.
  std::vector<std::pair<int, std::vector<const RegisterField*>>> PushPreview() const;
  // Pushes without asking (the button asks first).
  void PushNow();
  void CancelPush();

  QTableWidget* Table() const { return table_; }
  QCheckBox* OnlyDiffering() const { return onlyDiffering_; }
  QComboBox* Reference() const { return reference_; }
  QLabel* Summary() const { return summary_; }
  JobRunner* Runner() const { return runner_; }
  const std::vector<BankPackSet>& Sets() const { return sets_; }
  const std::vector<PackPushResult>& LastPush() const { return lastPush_; }

 signals:
  void SetsRead();
  void PushEnded();

 private:
  void Refill();
  void Push();
  // The summary under the table is kept as lines that write themselves in a
  // language, so that it follows a change of language like every other text.
  using SummaryLine = std::function<std::string(Language)>;
  void SetSummary(std::vector<SummaryLine> lines);
  void AddSummaryLine(SummaryLine line);
  void ShowSummary();
  // The reference list's names: the file (or "no file") and "Pack N".
  void NameReferences();
  std::vector<std::string> ChosenKeys() const;
  const ParameterSet* ReferenceSet() const;

  TargetSource target_;
  std::function<std::vector<int>()> addresses_;
  Language lang_ = Language::kSimplified;
  JobRunner* runner_ = nullptr;
  QPushButton* read_ = nullptr;
  QLabel* referenceCaption_ = nullptr;
  QComboBox* reference_ = nullptr;
  QPushButton* loadFile_ = nullptr;
  QCheckBox* onlyDiffering_ = nullptr;
  QPushButton* push_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* summary_ = nullptr;
  QTableWidget* table_ = nullptr;
  std::vector<BankPackSet> sets_;
  std::optional<ParameterSet> fileReference_;
  QString fileName_;
  std::vector<PackPushResult> lastPush_;
  std::vector<SummaryLine> summaryLines_;
  Afe afe_ = kAfeOz3717;
};

}  // namespace mt::gui
