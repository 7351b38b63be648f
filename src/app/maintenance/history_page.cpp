/*
 * Builds the history page and runs its board jobs. A read job on the runner posts the summary
 * count and each record back to the window thread, where OnRecord inserts the record into records_
 * and into history_ (the export's copy), then appends one list row or rebuilds the whole view. The
 * visible list is a filtered view of records_: Passes applies the type combo and the optional date
 * bounds, and RebuildView refills every row when a filter or the language changes, or when a
 * record lands mid-list. Each cell carries a sort key, so numbers and times sort numerically.
 * Clock and clear run as short settings jobs on the same runner, and Export writes history_
 * whatever the filter shows.
 */
#include "app/maintenance/history_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/controls/text_progress_ctrl.h"
#include "app/maintenance/page_widgets.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/maintenance/history_export.h"
#include "core/maintenance/history_log.h"
#include "core/text/fill.h"
#include "core/text/printf.h"
#include "core/text/units.h"

namespace mt::gui {
namespace {

// kSortRole holds each cell's sort key. kListRowRole is set only on column 0 and holds the row's
// index into records_, so a sorted view row can still be traced back to its record.
constexpr int kSortRole = Qt::UserRole;
constexpr int kListRowRole = Qt::UserRole + 1;

// A list cell that sorts by its value: numbers as numbers, the time by its
// date and time, texts as texts.
class SortItem : public QTableWidgetItem {
 public:
  // The key is stored apart from the display text, so a cell can show formatted text while still
  // sorting by its numeric value.
  SortItem(const QString& text, const QVariant& key) : QTableWidgetItem(text) { setData(kSortRole, key); }
  // The comparison is numeric only when both keys are doubles; otherwise the display texts compare
  // as strings, so a number set against an unparsable cell falls back to text order.
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(kSortRole);
    const QVariant b = other.data(kSortRole);
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) return a.toDouble() < b.toDouble();
    return text() < other.text();
  }
};

// Column 0 sorts by record number. Column 1 packs the time into one double, with two decimal
// digits per field after the year: month 5, day 7, 08:09:10 adds 0507080910 after the year's
// digits, so numeric order is chronological order. Column 2 and the last column sort as text; any
// other column sorts as a number when its text parses, else as text.
QVariant SortKey(const HistoryRecord& record, size_t column, const QString& text) {
  switch (column) {
    case 0: return static_cast<double>(record.number);
    case 1:
      return ((((record.year * 100.0 + record.month) * 100.0 + record.day) * 100.0 + record.hour) * 100.0 +
              record.minute) * 100.0 + record.second;
    case 2:
    case kHistoryColumns - 1: return text;
    default: {
      bool ok = false;
      const double value = text.toDouble(&ok);
      return ok ? QVariant(value) : QVariant(text);
    }
  }
}

// The record's type value is used directly as the filter index, so types from
// kHistoryDischargeStart to kHistoryTimed match the combo entry of the same value, and any other
// type is counted and filtered as kFilterInvalid.
int TypeCategory(const HistoryRecord& record) {
  const int type = record.type;
  return type >= kHistoryDischargeStart && type <= kHistoryTimed ? type : static_cast<int>(kFilterInvalid);
}

// Gives the translation key for each combo index; kFilterInvalid and any unknown index fall to the
// invalid-type key.
const char* FilterKey(int filter) {
  switch (filter) {
    case kFilterAllTypes: return "history.filter.all";
    case kFilterDischargeStart: return "history.type.1";
    case kFilterChargeStart: return "history.type.2";
    case kFilterIdle: return "history.type.3";
    case kFilterProtection: return "history.filter.protect";
    case kFilterAlarm: return "history.filter.alarm";
    case kFilterTimed: return "history.type.6";
    default: return "history.type.invalid";
  }
}

// Rows are selected whole, cells can't be edited and row numbers are hidden; the row height is the
// font height plus 6 pixels, which rowsHigh below uses to size the lists.
QTableWidget* MakeList(QWidget* parent, int rows, int columns) {
  auto* list = new QTableWidget(rows, columns, parent);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
  return list;
}

// A heading with the unit of its column, where the column holds numbers of one quantity.
QString Heading(const QString& title, std::optional<Quantity> quantity) {
  // Without a quantity the title is used as it stands.
  return quantity ? Qs(HeadingWithUnit(title.toStdString(), *quantity)) : title;
}

Qt::Alignment Alignment(bool number) { return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter; }

// History columns of numbers (record number, values, cell numbers): right-aligned.
bool HistoryNumberColumn(size_t column) {
  // Apart from columns with a quantity, the listed fixed columns hold plain numbers without a unit
  // and are right-aligned as well.
  return column == 0 || column == 8 || column == 10 || HistoryColumnQuantity(column).has_value();
}
// The same rule for the pack list, with its own fixed columns.
bool LegacyNumberColumn(size_t column) {
  return column == 0 || column == 8 || column == 18 || LegacyPackColumnQuantity(column).has_value();
}

// The dialog opens in the home folder with the suggested name. The default suffix adds .xls when
// none is typed, and overwrite confirmation stays on. A rejected dialog or an empty selection
// returns an empty string, which Export treats as cancelled.
QString AskExportFile(QWidget* parent, const QString& suggestedName) {
  QFileDialog dialog(parent, QString(), QDir::home().filePath(suggestedName), "Data files(*.xls);;All files(*.*)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("xls");
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

// chooseFile_ starts as the real save dialog; SetFileChooser can replace it.
HistoryPage::HistoryPage(TargetSource target, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), runner_(new JobRunner(this)), chooseFile_(AskExportFile) {
  read_ = new QPushButton(this);
  clock_ = new QPushButton(this);
  clear_ = new QPushButton(this);
  export_ = new QPushButton(this);
  progress_ = new TextProgressCtrl(this);
  progress_->SetBarColour(QColor(26, 255, 26));
  auto* top = new QHBoxLayout;
  for (QPushButton* b : {read_, clock_, clear_, export_}) {
    // No button becomes the default, so Enter can't press one; keyPressEvent swallows the key as
    // well.
    b->setAutoDefault(false);
    top->addWidget(b);
  }
  top->addWidget(progress_, 1);

  // Beyond the board's own list: which records to show, and how many of each kind.
  filterLabel_ = new QLabel(this);
  typeFilter_ = new QComboBox(this);
  // One blank entry per filter index, so the combo index equals the HistoryTypeFilter value;
  // Relabel supplies the texts.
  for (int f = 0; f < kFilterCount; ++f) typeFilter_->addItem(QString());
  fromBox_ = new QCheckBox(this);
  toBox_ = new QCheckBox(this);
  // The bounds start at one month back and today, but stay disabled until their box is checked; an
  // unchecked bound doesn't limit the view.
  fromDate_ = new QDateEdit(QDate::currentDate().addMonths(-1), this);
  toDate_ = new QDateEdit(QDate::currentDate(), this);
  for (QDateEdit* d : {fromDate_, toDate_}) {
    d->setDisplayFormat("yyyy-MM-dd");
    d->setCalendarPopup(true);
    d->setEnabled(false);
  }
  counts_ = new QLabel(this);
  counts_->setStyleSheet("color: #404858;");
  counts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* filters = new QHBoxLayout;
  filters->addWidget(filterLabel_);
  filters->addWidget(typeFilter_);
  filters->addSpacing(12);
  filters->addWidget(fromBox_);
  filters->addWidget(fromDate_);
  filters->addWidget(toBox_);
  filters->addWidget(toDate_);
  filters->addStretch();
  counts_->setWordWrap(true);

  // Before a read (and after one that found nothing) the list says so
  // across its empty area instead of showing empty numbered rows.
  list_ = MakeList(this, 0, static_cast<int>(kHistoryColumns));
  // As a child of the viewport the label sits over the rows area; the event filter keeps its size
  // in step with the viewport.
  empty_ = new QLabel(list_->viewport());
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setStyleSheet("color: #606878;");
  list_->viewport()->installEventFilter(this);
  list_->horizontalHeader()->setSortIndicatorShown(true);
  // The list starts sorted by column 0 ascending, which is record-number order.
  list_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  list_->setSortingEnabled(true);

  packsLabel_ = new QLabel(this);
  packs_ = MakeList(this, 0, static_cast<int>(kLegacyPackColumns));

  // The pack list shows its rows whole (the old query answers for up to
  // eight packs); the log list takes the rest of the height.
  const int rowHeight = packs_->verticalHeader()->defaultSectionSize();
  // Header, the given number of rows, the scroll bar, both frame edges and 6 spare pixels.
  auto rowsHigh = [rowHeight](QTableWidget* list, int rows) {
    return list->horizontalHeader()->sizeHint().height() + rows * rowHeight +
           list->horizontalScrollBar()->sizeHint().height() + 2 * list->frameWidth() + 6;
  };
  packs_->setMinimumHeight(rowsHigh(packs_, 4));
  list_->setMinimumHeight(rowsHigh(list_, 4));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(top);
  layout->addLayout(filters);
  layout->addWidget(counts_);
  // The log list takes three parts of the spare height to the pack list's one.
  layout->addWidget(list_, 3);
  layout->addWidget(packsLabel_);
  layout->addWidget(packs_, 1);

  connect(read_, &QPushButton::clicked, this, &HistoryPage::StartRead);
  connect(clock_, &QPushButton::clicked, this, &HistoryPage::StartClock);
  connect(clear_, &QPushButton::clicked, this, &HistoryPage::StartClear);
  connect(export_, &QPushButton::clicked, this, &HistoryPage::Export);
  // The runner's percentage drives the bar directly.
  connect(runner_, &JobRunner::Progress, this, [this](int percent) { progress_->SetPos(percent); });
  connect(runner_, &JobRunner::Started, this, [this] { SetButtonsEnabled(false); });
  connect(runner_, &JobRunner::Finished, this, [this] { SetButtonsEnabled(true); });
  // Any filter change refills the view from records_; a toggled box also enables or disables its
  // date edit.
  connect(typeFilter_, &QComboBox::currentIndexChanged, this, &HistoryPage::RebuildView);
  connect(fromBox_, &QCheckBox::toggled, fromDate_, &QDateEdit::setEnabled);
  connect(toBox_, &QCheckBox::toggled, toDate_, &QDateEdit::setEnabled);
  for (QCheckBox* box : {fromBox_, toBox_}) connect(box, &QCheckBox::toggled, this, &HistoryPage::RebuildView);
  for (QDateEdit* d : {fromDate_, toDate_}) connect(d, &QDateEdit::dateChanged, this, &HistoryPage::RebuildView);
  // Relabel sets every text, heading and the empty message, so it runs last, once all widgets
  // exist.
  Relabel(kLangSimplified);
}

// The runner (a child) cancels a running read and waits for it to end.
HistoryPage::~HistoryPage() = default;

void HistoryPage::keyPressEvent(QKeyEvent* event) {
  // Enter, Return and Escape end here, so they never reach an enclosing dialog.
  if (SwallowDialogKey(event)) return;
  QWidget::keyPressEvent(event);
}

bool HistoryPage::eventFilter(QObject* watched, QEvent* event) {
  // The label keeps 24-pixel side margins on each viewport resize; the event still passes on, so
  // the viewport handles its own resize.
  if (watched == list_->viewport() && event->type() == QEvent::Resize) empty_->setGeometry(list_->viewport()->rect().adjusted(24, 0, -24, 0));
  return QWidget::eventFilter(watched, event);
}

// What the list's empty area says: nothing read yet, the board had no
// record, or the filter hides every record.
void HistoryPage::ShowEmptyState() {
  // Checked in order: rows shown means no text; records held but all filtered out means the
  // filtered text; a finished read that reported zero records means the none text; any other case
  // shows the prompt naming the read button's current text.
  QString text;
  if (list_->rowCount() == 0) {
    if (!records_.empty()) text = T("history.empty.filtered", lang_);
    else if (readDone_ && history_.recordCount == 0) text = T("history.empty.none", lang_);
    else text = Qs(TrFill("history.empty", lang_, {{"button", read_->text().toStdString()}}));
  }
  SetText(empty_, text);
  empty_->setVisible(!text.isEmpty());
  // The geometry is also set here, since the viewport may not have had a resize yet.
  empty_->setGeometry(list_->viewport()->rect().adjusted(24, 0, -24, 0));
}

void HistoryPage::Relabel(Language lang) {
  lang_ = lang;
  read_->setText(T("history.button.read", lang_));
  clock_->setText(T("history.button.clock", lang_));
  clear_->setText(T("history.button.clear", lang_));
  export_->setText(T("history.button.export", lang_));
  packsLabel_->setText(T("history.label.packs", lang_));
  filterLabel_->setText(T("history.filter.label", lang_));
  for (int f = 0; f < kFilterCount; ++f) typeFilter_->setItemText(f, T(FilterKey(f), lang_));
  fromBox_->setText(T("history.filter.from", lang_));
  toBox_->setText(T("history.filter.to", lang_));
  SetHeadings();
  // The rows read so far, in the new language.
  history_.lang = lang_;
  for (size_t i = 0; i < records_.size() && i < history_.rows.size(); ++i)
    history_.rows[i] = HistoryRowTexts(records_[i], lang_);
  // With no records the list is already empty, so only the empty state needs redoing.
  if (!records_.empty()) RebuildView();
  ShowCounts();
  FillPackRows();
  // This runs after the read button's text is set, so the prompt names the button in the new
  // language.
  ShowEmptyState();
}

void HistoryPage::SetHeadings() {
  QStringList titles;
  for (size_t c = 0; c < kHistoryColumns; ++c)
    titles << Heading(T(HistoryColumns()[c].labelKey, lang_), HistoryColumnQuantity(c));
  list_->setHorizontalHeaderLabels(titles);
  QStringList packTitles;
  for (size_t c = 0; c < kLegacyPackColumns; ++c)
    packTitles << Heading(T(LegacyPackColumns()[c].labelKey, lang_), LegacyPackColumnQuantity(c));
  packs_->setHorizontalHeaderLabels(packTitles);
  // Each column at least as wide as the board's list had it, and as its heading.
  const QFontMetrics head(list_->horizontalHeader()->font());
  for (size_t c = 0; c < kHistoryColumns; ++c) {
    // For example, a board width of 80 and a heading 90 pixels wide give 110, the heading plus 20
    // pixels of padding.
    const int width = std::max(HistoryColumns()[c].width, head.horizontalAdvance(titles[static_cast<int>(c)]) + 20);
    list_->setColumnWidth(static_cast<int>(c), width);
  }
  for (int c = 0; c < packs_->columnCount(); ++c) {
    // Pack columns get a base of 50 for the first, 70 for columns 1 to 15 and 60 after that,
    // widened for their headings.
    const int base = c == 0 ? 50 : c <= 15 ? 70 : 60;
    packs_->setColumnWidth(c, std::max(base, head.horizontalAdvance(packTitles[c]) + 20));
  }
}

void HistoryPage::SetButtonsEnabled(bool enabled) {
  // Export is left out, so the last read can still be exported while another job runs.
  for (QPushButton* b : {read_, clock_, clear_}) b->setEnabled(enabled);
}

// ---- the old all-packs list ----

void HistoryPage::ShowLegacyPacks(const LegacyPackList& list) {
  // A copy is kept, so FillPackRows can redo the texts in a new language.
  legacy_ = std::make_unique<LegacyPackList>(list);
  FillPackRows();
}

void HistoryPage::FillPackRows() {
  // Nothing happens until the first old-protocol list arrives.
  if (!legacy_) return;
  const std::vector<LegacyPackRow> rows = LegacyPackRows(*legacy_, lang_);
  // setRowCount trims or adds rows; existing items are reused and only changed texts are set, so a
  // polling update touches only the cells that differ.
  packs_->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < kLegacyPackColumns; ++c) {
      const QString text = Qs(rows[r][c]);
      QTableWidgetItem* item = packs_->item(static_cast<int>(r), static_cast<int>(c));
      if (!item) {
        item = new QTableWidgetItem(text);
        item->setTextAlignment(Alignment(LegacyNumberColumn(c)));
        packs_->setItem(static_cast<int>(r), static_cast<int>(c), item);
      } else if (item->text() != text) {
        item->setText(text);
      }
    }
  }
}

// ---- reading ----

void HistoryPage::StartRead() {
  // A click while any job runs on this page's runner is ignored.
  if (runner_->IsRunning()) return;
  progress_->SetPos(0);
  // The previous read is dropped entirely, and readDone_ goes false, so the empty area shows the
  // prompt until this read ends.
  records_.clear();
  history_.Clear();
  history_.lang = lang_;
  readDone_ = false;
  RebuildView();
  ShowCounts();
  // The target is fixed at start; changing the address later doesn't affect this read.
  const BoardTarget target = target_();
  // The callbacks run in the job, so they reach the page only through ctx.Post.
  HistoryPage* page = this;
  auto job = [target, page](JobContext& ctx) {
    HistoryCallbacks callbacks;
    callbacks.progress = [&ctx](int percent) { ctx.ReportProgress(percent); };
    // The count of the summary stands even when no record arrives after it:
    // the export writes a line for each.
    callbacks.summary = [&ctx, page](uint16_t count) {
      ctx.Post([page, count] {
        page->history_.recordCount = count;
        page->ShowCounts();
      });
    };
    // Each record travels as its own copy, in the order read.
    callbacks.record = [&ctx, page](HistoryRecord record, uint16_t) {
      ctx.Post([page, record] { page->OnRecord(record); });
    };
    // Cancelled (the window closing), the read stops between records; the
    // records received so far stay in the list.
    return ReadBoardHistory(SessionFor(BoardJobKind::kHistoryRead, target.link), target.address, callbacks,
                            {&ctx.Cancel(), {}, {}});
  };
  runner_->Start(std::move(job), [this](const HistoryReadResult& r) {
    // Every record and the count were delivered before the result.
    readDone_ = r.Done();
    ShowEmptyState();
    ShowJobEnd(this, HistoryReadMessage(r, history_.recordCount), r, lang_);
    emit JobEnded();
  });
}

void HistoryPage::OnRecord(const HistoryRecord& record) {
  // The row goes where its record number says (at the end when beyond).
  const size_t at = std::min<size_t>(record.number, records_.size());
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), record);
  history_.Add(record);
  // Only an append keeps the other rows' kListRowRole indices valid; an insert shifts them, so the
  // whole view is rebuilt.
  if (at + 1 == records_.size()) AppendViewRow(static_cast<int>(at));
  else RebuildView();
  ShowCounts();
  // The signal carries the records_ index, not the sorted view row.
  emit RecordShown(static_cast<int>(at));
}

bool HistoryPage::Passes(const HistoryRecord& record) const {
  // The combo index is compared with TypeCategory, so index 0 passes every type and the invalid
  // entry shows only records whose type is out of range.
  const int filter = typeFilter_->currentIndex();
  if (filter > kFilterAllTypes && TypeCategory(record) != filter) return false;
  const bool from = fromBox_->isChecked();
  const bool to = toBox_->isChecked();
  if (!from && !to) return true;
  // A month or day out of range gives an invalid date.
  const QDate date(record.year, record.month, record.day);
  if (!date.isValid()) return false;  // a record without a date is outside every range
  // Both bounds are inclusive: a record on the from or to date passes.
  if (from && date < fromDate_->date()) return false;
  if (to && date > toDate_->date()) return false;
  return true;
}

void HistoryPage::AppendViewRow(int listRow) {
  // listRow indexes records_ and history_.rows alike.
  const HistoryRecord& record = records_[static_cast<size_t>(listRow)];
  if (!Passes(record)) return;
  const HistoryRow& texts = history_.rows[static_cast<size_t>(listRow)];
  // Sorting is held off while the row is filled, so its cells stay together.
  list_->setSortingEnabled(false);
  const int row = list_->rowCount();
  list_->insertRow(row);
  for (size_t c = 0; c < kHistoryColumns; ++c) {
    // The row's texts are the export's; numbers show in the screen's form.
    const QString text = Qs(HistoryNumberColumn(c) ? ScreenNumber(texts[c]) : texts[c]);
    auto* item = new SortItem(text, SortKey(record, c, text));
    item->setTextAlignment(Alignment(HistoryNumberColumn(c)));
    // Column 0 holds the records_ index, which lets a sorted row lead back to its record.
    if (c == 0) item->setData(kListRowRole, listRow);
    if (c == 2) item->setToolTip(text);  // a protection or alarm lists every flag
    list_->setItem(row, static_cast<int>(c), item);
  }
  // Turning sorting on again re-sorts by the current header indicator, which moves the new row
  // into place.
  list_->setSortingEnabled(true);
  // The empty label is hidden once the first passing row appears; it is left alone when already
  // hidden.
  if (empty_->isVisible()) ShowEmptyState();
}

void HistoryPage::RebuildView() {
  // With updates off, a rebuild of many rows paints once at the end.
  list_->setUpdatesEnabled(false);
  list_->setSortingEnabled(false);
  list_->setRowCount(0);
  for (size_t i = 0; i < records_.size(); ++i) AppendViewRow(static_cast<int>(i));
  list_->setSortingEnabled(true);
  list_->setUpdatesEnabled(true);
  ShowEmptyState();
}

void HistoryPage::ShowCounts() {
  // Counts run over every record, not the filtered view; index kFilterInvalid gathers out-of-range
  // types.
  std::array<int, kFilterCount> counts{};
  for (const HistoryRecord& record : records_) ++counts[static_cast<size_t>(TypeCategory(record))];
  // For example, "12 of 40" while a read is still filling: records received against the board's
  // summary count.
  QString text = Qs(TrFill("history.count.total", lang_,
                           {{"count", static_cast<int>(records_.size())}, {"of", history_.recordCount}}));
  // The loop starts after the all-types slot, and kinds with no record are left out.
  for (int f = kFilterDischargeStart; f < kFilterCount; ++f) {
    if (counts[static_cast<size_t>(f)] == 0) continue;
    text += "    " + T(FilterKey(f), lang_).trimmed() + " " + QString::number(counts[static_cast<size_t>(f)]);
  }
  SetText(counts_, text);
}

// ---- clock, clear, export ----

void HistoryPage::StartClock() {
  if (runner_->IsRunning()) return;
  const LocalTime now = PcLocalTime();
  // CheckPcClock returns a message key when the PC time is refused and null otherwise; on refusal
  // nothing is sent to the board.
  if (const char* refusal = CheckPcClock(now)) {
    ShowKeyMessage(this, QMessageBox::Critical, "title.error", refusal, lang_);
    return;
  }
  const BoardTarget target = target_();
  // Only the address and the time are captured, so the job holds no reference to the page.
  const uint8_t address = target.address;
  runner_->Start(SessionJob<SettingsOutcome>(BoardJobKind::kHistoryShort, target,
                                            [address, now](const JobLine& line) {
                                              return SetBoardClock(line.link, address, now, line.cancel);
                                            }),
                 [this](const SettingsResult& r) {
                   ShowJobEnd(this, SettingsMessage(SettingsJob::kSetClock, r), r, lang_);
                   emit JobEnded();
                 });
}

void HistoryPage::StartClear() {
  if (runner_->IsRunning()) return;
  // The board's log cannot be read back once it is cleared.
  if (!AskQuestion(this, T("confirm.title", lang_), T("history.confirm.clear", lang_), T("confirm.yes", lang_),
                   T("confirm.no", lang_)))
    return;
  const BoardTarget target = target_();
  const uint8_t address = target.address;
  runner_->Start(SessionJob<SettingsOutcome>(BoardJobKind::kHistoryShort, target,
                                            [address](const JobLine& line) {
                                              return ClearHistory(line.link, address, line.cancel);
                                            }),
                 [this](const SettingsResult& r) {
                   ShowJobEnd(this, SettingsMessage(SettingsJob::kClearHistory, r), r, lang_);
                   emit JobEnded();
                 });
}

void HistoryPage::Export() {
  const QDate today = QDate::currentDate();
  // The suggested name is built from today's date and the current language.
  const QString path = chooseFile_(this, Qs(HistoryExportFileName(today.year(), today.month(), today.day(), lang_)));
  if (path.isEmpty()) return;
  // Every record of the last read in list order, whatever the view shows.
  const HistoryExportOutcome written = WriteHistoryExport(path.toStdString(), history_);
  if (written == HistoryExportOutcome::kDone) {
    // Where it went and how much: the file is out of sight once written.
    ShowMessage(this, QMessageBox::Information, T("title.prompt", lang_),
                Qs(TrFill(history_.recordCount == 1 ? "history.export.written.one" : "history.export.written",
                          lang_, {{"rows", history_.recordCount}, {"path", QDir::toNativeSeparators(path).toStdString()}})));
    return;
  }
  // Any other outcome is shown as a plain message, marked as not being the end of a job.
  ShowJobMessage(this, HistoryExportMessage(written), {}, JobEnd::kNotAJob, lang_);
}

}  // namespace mt::gui
