#pragma once
// The main window: command buttons, device-address selector, front-end chip
// and language choices across the top; the six function pages in the
// self-drawn tab control; polling status, link summary and clock along the
// bottom. It keeps the settings every page reads (device address, chip
// type, language, link settings), runs polling and hands new data to the
// pages and the live data log.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/trends/live_trend.h"
#include "core/comm/link_settings.h"
#include "core/firmware/chip_family.h"
#include "core/text/text_triple.h"
#include "core/monitoring/live_log.h"
#include "app/shell/about_box.h"
#include "core/monitoring/poll_cycle.h"
#include "core/parameters/parameter_set.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace mt::gui {

class CalibrationPage;
class ControlPage;
class HistoryPage;
class PageTabCtrl;
class PackInfoPage;
class ParallelPage;
class ParameterPage;
class PollController;
class TrendsPage;

struct MainWindowOptions {
  std::string settingsPath;  // "Comfig.ini"
  // --demo: the simulated board's port, used instead of the configured one
  // and never written to the settings file.
  std::string demoPort;
  // --demo: told the chip and boot speed of a download, so the simulated
  // board's boot loader is the one the technician chose.
  std::function<void(ChipFamily chip, uint32_t bootBaud)> demoBootTarget;
  // The build the About box names; the program fills it, so that a new
  // commit relinks the program alone, not every user of the window.
  AboutBuild build;
};

// Tab indexes of the pages.
enum PageTab {
  kTabPackInfo = 0, kTabParameter, kTabHistory, kTabCalibration, kTabOther, kTabParallel, kTabTrends, kTabCount
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowOptions options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Language index 0 Simplified Chinese, 1 Traditional, 2 English; anything
  // else counts as 0. Relabels every window at once.
  void SetLanguage(Language lang);
  mt::Language Lang() const { return lang_; }
  uint8_t DeviceAddress() const { return address_; }
  Afe ChipType() const { return chipType_; }
  const LinkSettings& Link() const { return link_; }

  // What OK in the link-settings dialog leads to: the settings take effect,
  // go to the settings file with the language, and the port is released.
  void AcceptLinkSettings(const LinkSettings& settings);
  void OpenLinkSettings();
  void StartPolling();
  void StopPolling();
  // The Upgrade button: the modal upgrade dialog.
  void OpenUpgradeDialog();
  // --demo: what tells the simulated board the chip of a download.
  const std::function<void(ChipFamily, uint32_t)>& DemoBootTarget() const { return options_.demoBootTarget; }

  // The save dialog of the live data log; tests answer it themselves.
  using LogFileChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;
  void SetLogFileChooser(LogFileChooser chooser) { chooseLogFile_ = std::move(chooser); }

  PageTabCtrl* Tabs() const { return tabs_; }
  // The pages. Each is built when its tab is first shown; asking for one
  // builds it too.
  PackInfoPage* PackPage() const;
  ParallelPage* ParallelPackPage() const;
  ParameterPage* ParamPage() const;
  CalibrationPage* CalibrationTab() const;
  ControlPage* ControlTab() const;
  HistoryPage* HistoryTab() const;
  TrendsPage* TrendsTab() const;
  PollController* Poller() const { return poller_; }
  QPushButton* CommPortButton() const { return commPort_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* UpgradeButton() const { return upgrade_; }
  QCheckBox* SaveDataBox() const { return saveData_; }
  QComboBox* AddressSelector() const { return addressSelector_; }
  QLabel* AddressCaption() const { return addressCaption_; }
  QRadioButton* LanguageRadio(Language lang) const { return languageRadios_[static_cast<size_t>(lang)]; }
  QRadioButton* ChipRadio(int chip) const { return chipRadios_[static_cast<size_t>(chip)]; }
  QLabel* StatusText() const { return status_; }
  QLabel* SummaryText() const { return summary_; }
  QLabel* ClockText() const { return clock_; }
  QLabel* LogWarning() const { return logWarning_; }
  // "No answer since HH:MM:SS" after a failed cycle: the time the board last
  // answered (or polling began). Hidden after a good cycle, when polling
  // stops and when a page's job with the board succeeds.
  QLabel* NoAnswerText() const { return noAnswer_; }
  // While "Save Data" is on: the file and the rows written.
  QLabel* LogStateText() const { return logState_; }
  const LiveLog& Log() const { return log_; }
  bool LoggingOn() const { return loggingOn_; }

 signals:
  // After the pages took the records of a cycle that ran at `address`
  // (done or failed; tests wait on it).
  void RecordsShown(mt::PollOutcome outcome, uint8_t address);
  // Once, right after the window's first paint: what can wait that long
  // (the window's icon, a demo board, the first page) comes then.
  void FirstPainted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Closing while a board job runs: a page's job (a write, a calibration...)
  // is stopped only after the technician agrees to it; then every job of
  // the window is cancelled and the window closes once they have ended
  // (they leave the board's setting mode without storing and free the port
  // first), or after kCloseWaitMs at most.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The stored size (or the preferred one) fitted to the screen's available
  // area and the window's minimum, centred on that area.
  void OpenAtFittingSize();
  bool AnyJobRunning() const;
  // A job other than the polling cycle.
  bool PageJobRunning() const;
  void WaitForJobsThenClose();

  void Relabel();
  // The pages built when first shown: each is made in the window's state
  // (language, chip, the last records it would have been shown).
  QWidget* MakePackPage();
  QWidget* MakeParameterPage();
  QWidget* MakeHistoryPage();
  QWidget* MakeCalibrationPage();
  QWidget* MakeControlPage();
  QWidget* MakeParallelPage();
  QWidget* MakeTrendsPage();
  // The status line follows the board jobs of a page (and its messages).
  void WatchJobs(QWidget* page);
  QString PageNameOf(const QWidget* widget) const;
  void OnMessageShown(QWidget* parent, const QString& text, int end);
  void ShowSummary();
  void ShowStatus();
  void ShowClock();
  void OnCycleStarted();
  void OnCycleEnded(PollResult result, uint8_t address, std::shared_ptr<const PollRecords> records);
  // The status line's number ("poll.status.<n>"); 0 shows nothing new.
  void ShowPollStatus(int readStatusNumber);
  void OnSaveDataToggled(bool on);
  void ShowLogState(LogAppendResult result);
  // Which page's values are live after a cycle at `address` that ended with
  // `outcome` (the others are greyed), and the no-answer note.
  void ShowLiveness(PollOutcome outcome, uint8_t address);
  void ShowNoAnswer();
  void ForgetLiveValues();

  MainWindowOptions options_;
  LinkSettings link_;
  Language lang_ = Language::kSimplified;
  uint8_t address_ = 0;
  Afe chipType_ = kAfeOz3717;
  // The status line's text: a status number ("poll.status.<n>"), the stop
  // text (-1), "not connected" (0) or a page job's text (-2, in jobStatus_).
  int statusShown_ = 0;
  QString jobStatus_;
  // What the pages not yet built are given when they are: the last records
  // of the cycles and how the last cycle ended.
  std::optional<PackStatus> lastPack_;
  std::unique_ptr<LegacyPackList> lastLegacy_;
  std::unique_ptr<ParallelSummary> lastParallel_;
  PollScope liveScope_ = PollScope::kNone;  // whose values the last cycle refreshed
  LiveTrend liveTrend_;

  PageTabCtrl* tabs_ = nullptr;
  PackInfoPage* packPage_ = nullptr;
  ParallelPage* parallelPage_ = nullptr;
  ParameterPage* parameterPage_ = nullptr;
  CalibrationPage* calibrationPage_ = nullptr;
  ControlPage* controlPage_ = nullptr;
  HistoryPage* historyPage_ = nullptr;
  TrendsPage* trendsPage_ = nullptr;
  PollController* poller_ = nullptr;
  QPushButton* commPort_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* upgrade_ = nullptr;
  QCheckBox* saveData_ = nullptr;
  QToolButton* about_ = nullptr;  // "?": the About box (also F1)
  QComboBox* addressSelector_ = nullptr;
  QLabel* addressCaption_ = nullptr;
  std::array<QRadioButton*, 3> languageRadios_{};
  std::array<QRadioButton*, 2> chipRadios_{};
  QLabel* status_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* clock_ = nullptr;
  QLabel* logWarning_ = nullptr;
  QLabel* logState_ = nullptr;
  QLabel* noAnswer_ = nullptr;
  QLabel* demoNote_ = nullptr;
  QTimer* clockTimer_ = nullptr;

  // When the board last answered, or polling began ("HH:mm:ss"); the note
  // shows it while the board is silent.
  QString lastAnswer_;
  bool silent_ = false;
  bool framed_ = false;
  bool painted_ = false;
  bool closing_ = false;
  bool closeWaitOver_ = false;
  LiveLog log_;
  bool loggingOn_ = false;
  LogFileChooser chooseLogFile_;
};

// How long a closing window waits for its running jobs: one transaction's
// attempt and the leave of the setting mode.
inline constexpr int kCloseWaitMs = 3500;

// The device-address selector's entries, index = address.
QString DeviceAddressText(int address, Language lang = kLangSimplified);

}  // namespace mt::gui
