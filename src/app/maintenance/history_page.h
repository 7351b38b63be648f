#pragma once
// The history page: the board's event log read into a list (one request per
// record, the list filling as they arrive, a progress bar across the top),
// filtered by event type and date, sorted by any column, counted per event
// type; clearing the log, setting the board's clock and exporting the list
// to a spreadsheet file. Below it, the per-pack list of the old all-packs
// query, filled by the polling cycles when the address is "ALL(旧协议)".
#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/maintenance/board_job.h"
#include "core/maintenance/history_record.h"
#include "core/monitoring/pack_status.h"
#include "core/text/language.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace mt::gui {

class JobRunner;
class TextProgressCtrl;

// Event-type filter entries (the combo's index).
enum HistoryTypeFilter {
  kFilterAllTypes = 0,
  kFilterDischargeStart,
  kFilterChargeStart,
  kFilterIdle,
  kFilterProtection,
  kFilterAlarm,
  kFilterTimed,
  kFilterInvalid,
  kFilterCount,
};

class HistoryPage : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryPage(TargetSource target, QWidget* parent = nullptr);
  ~HistoryPage() override;

  // The rows of the old all-packs query (one per valid entry).
  void ShowLegacyPacks(const LegacyPackList& list);
  void Relabel(Language lang);

  // The export's save dialog; tests answer it themselves. Empty: cancelled.
  using FileChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

  QPushButton* ReadButton() const { return read_; }
  QPushButton* ClockButton() const { return clock_; }
  QPushButton* ClearButton() const { return clear_; }
  QPushButton* ExportButton() const { return export_; }
  TextProgressCtrl* Progress() const { return progress_; }
  QTableWidget* HistoryList() const { return list_; }
  QTableWidget* PackList() const { return packs_; }
  QComboBox* TypeFilter() const { return typeFilter_; }
  QCheckBox* FromBox() const { return fromBox_; }
  QCheckBox* ToBox() const { return toBox_; }
  QDateEdit* FromDate() const { return fromDate_; }
  QDateEdit* ToDate() const { return toDate_; }
  QLabel* Counts() const { return counts_; }
  // What the empty list says (hidden while it shows rows).
  QLabel* EmptyText() const { return empty_; }
  JobRunner* Runner() const { return runner_; }
  // The list as read (all records, in list order), as the export writes it.
  const mt::HistoryList& Records() const { return history_; }

 signals:
  // A job (read, clock, clear) ended and its message was shown.
  void JobEnded();
  // A record reached the list (tests and the benchmark watch the filling).
  void RecordShown(int listRow);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartRead();
  void StartClock();
  void StartClear();
  void Export();
  void OnRecord(const HistoryRecord& record);
  void SetButtonsEnabled(bool enabled);
  bool Passes(const HistoryRecord& record) const;
  void RebuildView();
  void AppendViewRow(int listRow);
  void ShowCounts();
  void SetHeadings();
  void FillPackRows();
  void ShowEmptyState();

  TargetSource target_;
  JobRunner* runner_ = nullptr;
  FileChooser chooseFile_;
  Language lang_ = Language::kSimplified;

  // The records in list order and the list's texts (core's list: what the
  // export writes).
  std::vector<HistoryRecord> records_;
  mt::HistoryList history_;
  std::unique_ptr<LegacyPackList> legacy_;

  QPushButton* read_ = nullptr;
  QPushButton* clock_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* export_ = nullptr;
  TextProgressCtrl* progress_ = nullptr;
  QLabel* filterLabel_ = nullptr;
  QComboBox* typeFilter_ = nullptr;
  QCheckBox* fromBox_ = nullptr;
  QCheckBox* toBox_ = nullptr;
  QDateEdit* fromDate_ = nullptr;
  QDateEdit* toDate_ = nullptr;
  QLabel* counts_ = nullptr;
  QTableWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;  // over the empty list: why it is empty
  bool readDone_ = false;    // a read has ended since the page opened
  QLabel* packsLabel_ = nullptr;
  QTableWidget* packs_ = nullptr;
};

}  // namespace mt::gui
