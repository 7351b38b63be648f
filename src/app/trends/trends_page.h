#pragma once
// The trend tab: the pack's history as a chart (cells, current, temperatures
// or state of charge), filled from every good polling cycle, or a saved
// live-data log opened for plotting without a board. A window of 1 min,
// 10 min, 1 h or everything follows the latest reading until it is paused,
// zoomed or panned; the visible chart goes out as PNG and its readings as
// CSV. Drawing happens only while the tab is on screen: a hidden tab only
// stores the readings.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/trends/live_trend.h"
#include "core/monitoring/live_log_reader.h"
#include "core/monitoring/trend_model.h"
#include "core/monitoring/trend_series.h"
#include "core/text/language.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QTimer;
class QPushButton;
class QToolButton;

namespace mt::gui {

class TrendChart;
class TrendChartView;

class TrendsPage : public QWidget {
  Q_OBJECT

 public:
  // `live`: the readings kept for this tab (the page keeps its own without).
  explicit TrendsPage(LiveTrend* live = nullptr, QWidget* parent = nullptr);

  void Relabel(Language lang);
  // A good cycle's record, stamped with the time it arrived.
  void AddPackStatus(const PackStatus& status);
  void AddPackStatus(const PackStatus& status, int64_t timeMs);
  // The address polled from now on. The next reading of a board at
  // another address than the history's starts the history afresh (a look at
  // the all-packs pages and back keeps it).
  void SetBoardAddress(int address) { live_->SetBoardAddress(address); }

  // Opens a saved live-data log (and its follow-on files) in the view. On
  // failure the live view stays and the reason is returned (and shown).
  bool OpenLog(const QString& path, QString* failure = nullptr);
  void ShowLive();
  bool ShowingLog() const { return showingLog_; }

  void SetPanel(TrendPanel panel);
  TrendPanel Panel() const;
  // 0: 1 min, 1: 10 min, 2: 1 h, 3: everything.
  void SetWindowIndex(int index);
  int WindowIndex() const { return windowIndex_; }
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // A window of its own (zoom, pan); pauses a live view.
  void ShowTimeWindow(int64_t fromMs, int64_t toMs);

  [[nodiscard]] bool ExportPng(const QString& path);
  [[nodiscard]] bool ExportCsv(const QString& path);

  // Open and save dialogs; tests answer them themselves.
  using FileChooser = std::function<QString(QWidget* parent, bool save, const QString& suggested, const QString& filter)>;
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

  const TrendModel& LiveModel() const { return live_->Model(); }
  const TrendModel& LogModel() const { return log_; }
  const LogReadReport& LogReport() const { return logReport_; }
  TrendChart* Chart() const { return chart_; }
  TrendChartView* View() const { return view_; }
  QLabel* StateText() const { return state_; }
  QPushButton* OpenLogButton() const { return openLog_; }
  QPushButton* LiveButton() const { return backLive_; }
  QToolButton* PauseButton() const { return pause_; }
  QComboBox* WindowSelector() const { return window_; }
  QToolButton* PanelButton(TrendPanel panel) const { return panelButtons_[static_cast<size_t>(panel)]; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const TrendModel& Shown() const { return showingLog_ ? log_ : live_->Model(); }
  void ScheduleRedraw();
  void Redraw();
  int64_t LiveRedrawGapMs() const;
  void ShowState();
  void AskOpenLog();
  void AskExportPng();
  void AskExportCsv();
  void ShowWriteFailure(const QString& path);

  Language lang_ = Language::kSimplified;
  std::unique_ptr<LiveTrend> ownLive_;
  LiveTrend* live_ = nullptr;
  TrendModel log_{1};
  LogReadReport logReport_;
  QString logName_;
  bool showingLog_ = false;
  int windowIndex_ = 1;
  bool paused_ = false;
  // A window chosen by zoom or pan (or kept by pause) instead of following.
  bool fixedWindow_ = false;
  int64_t fixedFrom_ = 0;
  int64_t fixedTo_ = 0;
  bool redrawQueued_ = false;
  bool stale_ = true;
  // The time of the latest reading the live chart was drawn with, and the
  // timer that draws a reading held back (see LiveRedrawGapMs).
  int64_t drawnUpToMs_ = 0;
  QTimer* heldRedraw_ = nullptr;

  TrendChart* chart_ = nullptr;
  TrendChartView* view_ = nullptr;
  std::array<QToolButton*, kTrendPanelCount> panelButtons_{};
  QButtonGroup* panelGroup_ = nullptr;
  QLabel* windowCaption_ = nullptr;
  QComboBox* window_ = nullptr;
  QToolButton* pause_ = nullptr;
  QPushButton* openLog_ = nullptr;
  QPushButton* backLive_ = nullptr;
  QPushButton* exportPng_ = nullptr;
  QPushButton* exportCsv_ = nullptr;
  QLabel* state_ = nullptr;
  FileChooser chooseFile_;
};

// The longest a following chart holds back a reading.
inline constexpr int64_t kMaxLiveRedrawGapMs = 5000;

// The spans of the window choices, in ms (0: everything).
inline constexpr std::array<int64_t, 4> kTrendWindowsMs = {60'000, 600'000, 3'600'000, 0};

}  // namespace mt::gui
