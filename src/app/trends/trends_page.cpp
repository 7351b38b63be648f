/*
 * Hosts the trend chart and its controls, and decides which window of which history it draws: the
 * live model fed reading by reading, or a log read from a file. Each reading goes into the
 * LiveTrend and marks the page stale. Live redraws are spaced by LiveRedrawGapMs and merged by
 * ScheduleRedraw into one queued Redraw. Redraw chooses either the fixed window (paused, or set
 * from the view) or one that follows the latest reading. The pause button, window list and view
 * requests change fixedWindow_, fixedFrom_, fixedTo_ and paused_, then redraw. While a log is
 * shown, pausing is disabled until ShowLive.
 */
#include "app/trends/trends_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "app/trends/trend_chart.h"
#include "app/trends/trend_chart_view.h"
#include "core/monitoring/log_read_messages.h"
#include "core/monitoring/trend_csv.h"
#include "core/text/fill.h"

namespace mt::gui {
namespace {

// Button id p shows kPanels[p], while SetPanel indexes panelButtons_ by the panel's own value.
// Each entry's value is therefore expected to equal its position.
constexpr TrendPanel kPanels[kTrendPanelCount] = {TrendPanel::kCells, TrendPanel::kCurrent, TrendPanel::kTemperatures,
                                                  TrendPanel::kSoc};
// A window with a single reading, or none, spans this much around it.
constexpr int64_t kLeastShownMs = 60'000;

// The default chooser held in chooseFile_. When save is set it asks for a new file name, otherwise
// for an existing file; a cancelled dialog gives an empty string.
QString AskFile(QWidget* parent, bool save, const QString& suggested, const QString& filter) {
  return save ? QFileDialog::getSaveFileName(parent, QString(), suggested, filter)
              : QFileDialog::getOpenFileName(parent, QString(), suggested, filter);
}

// Local time to the second, so exported file names sort in time order.
QString Stamp() { return QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"); }

}  // namespace

TrendsPage::TrendsPage(LiveTrend* live, QWidget* parent) : QWidget(parent), chooseFile_(AskFile) {
  // With no LiveTrend passed in, the page makes and owns one; otherwise live_ points at the
  // caller's.
  if (!live) {
    ownLive_ = std::make_unique<LiveTrend>();
    live = ownLive_.get();
  }
  live_ = live;
  chart_ = new TrendChart;
  view_ = new TrendChartView(chart_, this);

  panelGroup_ = new QButtonGroup(this);
  panelGroup_->setExclusive(true);
  for (int p = 0; p < kTrendPanelCount; ++p) {
    auto* b = new QToolButton(this);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    panelGroup_->addButton(b, p);
    panelButtons_[static_cast<size_t>(p)] = b;
  }
  // Matches the chart's default panel, kCells, which is kPanels[0].
  panelButtons_[0]->setChecked(true);
  windowCaption_ = new QLabel(this);
  window_ = new QComboBox(this);
  // One blank entry per window length. Relabel fills in the texts, so a language change only
  // rewrites them.
  for (int i = 0; i < static_cast<int>(kTrendWindowsMs.size()); ++i) window_->addItem(QString());
  window_->setCurrentIndex(windowIndex_);
  pause_ = new QToolButton(this);
  pause_->setCheckable(true);
  openLog_ = new QPushButton(this);
  backLive_ = new QPushButton(this);
  backLive_->hide();
  exportPng_ = new QPushButton(this);
  exportCsv_ = new QPushButton(this);
  for (QPushButton* b : {openLog_, backLive_, exportPng_, exportCsv_}) b->setAutoDefault(false);
  heldRedraw_ = new QTimer(this);
  heldRedraw_->setSingleShot(true);
  // A redraw that ran meanwhile has already cleared stale_, so the timer draws only what is still
  // pending and visible.
  connect(heldRedraw_, &QTimer::timeout, this, [this] {
    if (stale_ && isVisible()) ScheduleRedraw();
  });
  state_ = new QLabel(this);
  state_->setWordWrap(true);
  state_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* tools = new QHBoxLayout;
  tools->setSpacing(4);
  for (auto* b : panelButtons_) tools->addWidget(b);
  tools->addSpacing(10);
  tools->addWidget(windowCaption_);
  tools->addWidget(window_);
  tools->addWidget(pause_);
  tools->addStretch(1);
  // The file actions sit beneath the chart beside what it shows, so the row
  // above stays narrow enough for a 1024-pixel screen in every language,
  // with "Live data" shown too.
  auto* files = new QHBoxLayout;
  files->setSpacing(4);
  files->addWidget(state_, 1);
  files->addWidget(openLog_);
  files->addWidget(backLive_);
  files->addWidget(exportPng_);
  files->addWidget(exportCsv_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addLayout(tools);
  layout->addWidget(view_, 1);
  layout->addLayout(files);

  connect(panelGroup_, &QButtonGroup::idClicked, this, [this](int id) { SetPanel(kPanels[id]); });
  connect(window_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) SetWindowIndex(index);
  });
  connect(pause_, &QToolButton::toggled, this, &TrendsPage::SetPaused);
  connect(openLog_, &QPushButton::clicked, this, &TrendsPage::AskOpenLog);
  connect(backLive_, &QPushButton::clicked, this, &TrendsPage::ShowLive);
  connect(exportPng_, &QPushButton::clicked, this, &TrendsPage::AskExportPng);
  connect(exportCsv_, &QPushButton::clicked, this, &TrendsPage::AskExportCsv);
  connect(view_, &TrendChartView::WindowRequested, this, &TrendsPage::ShowTimeWindow);
  connect(view_, &TrendChartView::LatestRequested, this, [this] {
    fixedWindow_ = false;
    SetPaused(false);
    Redraw();
  });
  // Goes through currentIndexChanged to SetWindowIndex. It picks the same entry OpenLog selects
  // for a log.
  connect(view_, &TrendChartView::AllRequested, this, [this] { window_->setCurrentIndex(3); });
  connect(view_, &TrendChartView::PauseRequested, this, [this] { pause_->toggle(); });
  Relabel(kLangSimplified);
}

// Rewrites every visible text, passes the language to the chart, and rebuilds the state line so it
// uses the new language too.
void TrendsPage::Relabel(Language lang) {
  lang_ = lang;
  for (int p = 0; p < kTrendPanelCount; ++p)
    panelButtons_[static_cast<size_t>(p)]->setText(T(TrendPanelTitleKey(kPanels[p]), lang_));
  windowCaption_->setText(T("trend.window.caption", lang_));
  for (int i = 0; i < window_->count(); ++i) window_->setItemText(i, Tn("trend.window", i, lang_));
  pause_->setText(T("trend.pause", lang_));
  openLog_->setText(T("trend.open_log", lang_));
  backLive_->setText(T("trend.back_live", lang_));
  exportPng_->setText(T("trend.export_png", lang_));
  exportCsv_->setText(T("trend.export_csv", lang_));
  view_->setToolTip(T("trend.help", lang_));
  chart_->SetLanguage(lang_);
  ShowState();
}

void TrendsPage::AddPackStatus(const PackStatus& status) {
  AddPackStatus(status, QDateTime::currentMSecsSinceEpoch());
}

void TrendsPage::AddPackStatus(const PackStatus& status, int64_t timeMs) {
  // Readings are kept even while a log is shown, so ShowLive returns to a complete live history. A
  // hidden page only marks itself stale and draws in showEvent.
  live_->Add(status, timeMs);
  if (showingLog_) return;
  stale_ = true;
  if (!isVisible()) return;
  // A fixed window uses gap 0, so every reading redraws at once. So does a reading older than the
  // last one drawn. Otherwise the timer waits out the rest: gap 500 and moved 200 give 300 ms. A
  // timer already running is not restarted.
  const int64_t gap = fixedWindow_ ? 0 : LiveRedrawGapMs();
  const int64_t moved = timeMs - drawnUpToMs_;
  if (moved >= gap || moved < 0) {
    ScheduleRedraw();
  } else if (!heldRedraw_->isActive()) {
    heldRedraw_->start(static_cast<int>(gap - moved));
  }
}

// A following chart needs drawing once the latest reading has moved it by
// a pixel, and at least every kMaxLiveRedrawGapMs: a day shown over a
// thousand pixels moves a pixel every 86 s, and drawing all of it each
// second costs several percent of a core for nothing to see. Windows of up
// to 10 minutes draw every reading.
int64_t TrendsPage::LiveRedrawGapMs() const {
  const int64_t chosen = kTrendWindowsMs[static_cast<size_t>(windowIndex_)];
  const TrendModel& live = live_->Model();
  // A chosen length of 0 means the whole history, so its current span is used instead.
  const int64_t span = chosen > 0 ? chosen : (live.Empty() ? 0 : live.LastTime() - live.FirstTime());
  // Width is floored at 100 so that a plot area not yet laid out (width 0) cannot divide by zero.
  // For example, 10 minutes over 600 px gives a 1000 ms gap.
  const double pixels = std::max<double>(100.0, chart_->plotArea().width());
  return std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(span) / pixels), 0, kMaxLiveRedrawGapMs);
}

void TrendsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up with readings that arrived while the page was hidden.
  if (stale_) ScheduleRedraw();
}

void TrendsPage::ScheduleRedraw() {
  if (redrawQueued_) return;
  redrawQueued_ = true;
  // Readings that arrive together are drawn once.
  QTimer::singleShot(0, this, [this] {
    // The flag is cleared before drawing, so readings that arrive during Redraw can queue the next
    // one.
    redrawQueued_ = false;
    Redraw();
  });
}

// This draw includes every reading, so the held timer is stopped. drawnUpToMs_ follows the live
// model even while a log is shown.
void TrendsPage::Redraw() {
  stale_ = false;
  heldRedraw_->stop();
  const TrendModel& model = Shown();
  if (!LiveModel().Empty()) drawnUpToMs_ = LiveModel().LastTime();
  int64_t from, to;
  if (fixedWindow_) {
    from = fixedFrom_;
    to = fixedTo_;
  } else if (model.Empty()) {
    // With nothing recorded, the window ends now and spans the chosen length. It is never shorter
    // than kLeastShownMs, which also covers the whole-history choice of 0.
    to = QDateTime::currentMSecsSinceEpoch();
    from = to - std::max(kTrendWindowsMs[static_cast<size_t>(windowIndex_)], kLeastShownMs);
  } else {
    const int64_t span = kTrendWindowsMs[static_cast<size_t>(windowIndex_)];
    to = model.LastTime();
    from = span > 0 ? to - span : model.FirstTime();
    // For example, whole history with a single reading gives from == to, which widens to the 60 s
    // before it.
    if (to - from < kLeastShownMs) from = to - kLeastShownMs;
    // A history shorter than the window fills it from the left, as a strip
    // chart does, instead of crowding at its right edge.
    if (span > 0 && model.FirstTime() > from) {
      // For example, a 10-minute window over 3 minutes of history runs from the first reading to
      // 10 minutes after it.
      from = model.FirstTime();
      to = from + span;
    }
  }
  chart_->ShowWindow(&model, from, to);
  ShowState();
}

// A log shows its read report. Live data shows the reading count and the first reading's time,
// with the paused note added to that line.
void TrendsPage::ShowState() {
  QStringList lines;
  if (showingLog_) {
    for (const std::string& line : LogReadReportLines(logName_.toStdString(), logReport_, log_.Size(), lang_))
      lines << Qs(line);
  } else if (LiveModel().Empty()) {
    lines << T("trend.live.empty", lang_);
  } else {
    const QString since = QDateTime::fromMSecsSinceEpoch(LiveModel().FirstTime()).toString("yyyy-MM-dd HH:mm:ss");
    lines << Qs(TrFill("trend.live.state", lang_, {{"count", LiveModel().Size()}, {"since", since.toStdString()}}));
    if (paused_) lines.back() += "  " + T("trend.paused", lang_);
  }
  state_->setText(lines.join('\n'));
}

void TrendsPage::SetPanel(TrendPanel panel) {
  // Keeps the buttons in step when the panel is set from code rather than by a click.
  panelButtons_[static_cast<size_t>(panel)]->setChecked(true);
  chart_->SetPanel(panel);
  Redraw();
}

TrendPanel TrendsPage::Panel() const { return chart_->Panel(); }

void TrendsPage::SetWindowIndex(int index) {
  // Changing the combo index fires currentIndexChanged, which calls this again with the same
  // index. The rest therefore runs once.
  windowIndex_ = std::clamp(index, 0, static_cast<int>(kTrendWindowsMs.size()) - 1);
  if (window_->currentIndex() != windowIndex_) {
    window_->setCurrentIndex(windowIndex_);  // comes back here
    return;
  }
  // A chosen window follows the latest reading again; while paused it
  // keeps its end and takes the new span.
  fixedWindow_ = paused_;
  if (paused_) {
    const int64_t span = kTrendWindowsMs[static_cast<size_t>(windowIndex_)];
    fixedTo_ = chart_->ToMs();
    // With the whole-history choice while paused, the window starts at the earliest reading, but
    // never after the kept end.
    fixedFrom_ = span > 0 ? fixedTo_ - span : std::min(Shown().FirstTime(), fixedTo_);
    if (fixedTo_ - fixedFrom_ < kLeastShownMs) fixedFrom_ = fixedTo_ - kLeastShownMs;
  }
  Redraw();
}

void TrendsPage::SetPaused(bool paused) {
  // Setting the button fires toggled, which calls this again. Pausing freezes whatever window is
  // drawn now.
  if (pause_->isChecked() != paused) {
    pause_->setChecked(paused);  // comes back here
    return;
  }
  paused_ = paused;
  if (paused) {
    fixedWindow_ = true;
    fixedFrom_ = chart_->FromMs();
    fixedTo_ = chart_->ToMs();
  } else {
    fixedWindow_ = false;
  }
  Redraw();
}

void TrendsPage::ShowTimeWindow(int64_t fromMs, int64_t toMs) {
  fixedFrom_ = fromMs;
  // The end is kept at least 1 ms after the start, so the window is never empty or reversed.
  fixedTo_ = std::max(toMs, fromMs + 1);
  fixedWindow_ = true;
  if (!showingLog_ && !paused_) {
    // A window asked for on live data pauses, so new readings do not move it. The blocker stops
    // toggled from running SetPaused, which would replace the requested window with the one
    // currently drawn.
    const QSignalBlocker block(pause_);
    pause_->setChecked(true);
    paused_ = true;
  }
  Redraw();
}

bool TrendsPage::OpenLog(const QString& path, QString* failure) {
  const QString name = QFileInfo(path).fileName();
  LogReadReport report;
  TrendModel model(1);
  // Reads into a local model, so a failed read leaves the shown log or live view untouched. The
  // message goes to the state line and, when asked for, to *failure.
  const LogReadOutcome outcome = ReadLiveLog(path.toStdString(), model, report);
  if (outcome != LogReadOutcome::kRead) {
    const QString message = Qs(LogReadFailureText(outcome, path.toStdString(), report, lang_));
    if (failure) *failure = message;
    state_->setText(message);
    return false;
  }
  log_ = std::move(model);
  logReport_ = std::move(report);
  logName_ = name;
  showingLog_ = true;
  backLive_->show();
  pause_->setEnabled(false);
  {
    // Unchecked under a blocker so SetPaused does not run and fix the window before the log is
    // drawn.
    const QSignalBlocker block(pause_);
    pause_->setChecked(false);
  }
  paused_ = false;
  fixedWindow_ = false;
  {
    // Set without its signal, with windowIndex_ set directly, so the log draws once, in the Redraw
    // below.
    const QSignalBlocker block(window_);
    window_->setCurrentIndex(3);
  }
  windowIndex_ = 3;
  Redraw();
  return true;
}

void TrendsPage::ShowLive() {
  if (!showingLog_) return;
  // The log is dropped and the chart follows the latest live reading again. paused_ is already
  // false from OpenLog.
  showingLog_ = false;
  log_.Reset(1);
  logReport_ = {};
  backLive_->hide();
  pause_->setEnabled(true);
  fixedWindow_ = false;
  Redraw();
}

void TrendsPage::AskOpenLog() {
  const QString path = chooseFile_(this, false, QString(), "Data files(*.xls);;All files(*.*)");
  // A cancelled dialog gives an empty path and does nothing. A failed read shows its text in a
  // message box.
  if (path.isEmpty()) return;
  QString failure;
  if (!OpenLog(path, &failure)) ShowMessage(this, QMessageBox::Critical, T("log.error_title", lang_), failure);
}

// Grabs the view as it is on screen, so the PNG has the current window, panel and size.
bool TrendsPage::ExportPng(const QString& path) { return view_->grab().save(path, "PNG"); }

bool TrendsPage::ExportCsv(const QString& path) {
  // Only the shown model's readings inside the window the chart draws are written.
  return WriteTrendCsv(path.toStdString(), Shown(), chart_->FromMs(), chart_->ToMs(), lang_);
}

void TrendsPage::ShowWriteFailure(const QString& path) {
  ShowMessage(this, QMessageBox::Critical, T("log.error_title", lang_),
              Qs(TrFill("trend.write_failed", lang_, {{"file", path.toStdString()}})));
}

void TrendsPage::AskExportPng() {
  // The suggested name carries the panel's name and the time of export.
  const QString suggested = QString("trend-%1-%2.png").arg(Qs(TrendPanelName(Panel()))).arg(Stamp());
  const QString path = chooseFile_(this, true, suggested, T("trend.filter.png", lang_));
  if (!path.isEmpty() && !ExportPng(path)) ShowWriteFailure(path);
}

void TrendsPage::AskExportCsv() {
  const QString path = chooseFile_(this, true, QString("trend-%1.csv").arg(Stamp()), T("trend.filter.csv", lang_));
  if (!path.isEmpty() && !ExportCsv(path)) ShowWriteFailure(path);
}

}  // namespace mt::gui
