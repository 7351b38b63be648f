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
#include <string>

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
  PackInfoPage* PackPage() const { return packPage_; }
  ParallelPage* ParallelPackPage() const { return parallelPage_; }
  ParameterPage* ParamPage() const { return parameterPage_; }
  CalibrationPage* CalibrationTab() const { return calibrationPage_; }
  ControlPage* ControlTab() const { return controlPage_; }
  HistoryPage* HistoryTab() const { return historyPage_; }
  TrendsPage* TrendsTab() const { return trendsPage_; }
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
  // "No answer since HH:MM:SS" after a failed cycle, hidden after a good one.
  QLabel* NoAnswerText() const { return noAnswer_; }
  // While "Save Data" is on: the file and the rows written.
  QLabel* LogStateText() const { return logState_; }
  const LiveLog& Log() const { return log_; }
  bool LoggingOn() const { return loggingOn_; }

 signals:
  // After the pages took the records of a cycle that ran at `address`
  // (done or failed; tests wait on it).
  void RecordsShown(mt::PollOutcome outcome, uint8_t address);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Closing while a board job runs: a page's job (a write, a calibration...)
  // is stopped only after the technician agrees to it; then every job of
  // the window is cancelled and the window closes once they have ended
  // (they leave the board's setting mode without storing and free the port
  // first), or after kCloseWaitMs at most.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The stored size (or the preferred one) fitted to the screen's available
  // area and the window's minimum, centred on that area.
  void OpenAtFittingSize();
  bool AnyJobRunning() const;
  // A job other than the polling cycle.
  bool PageJobRunning() const;
  void WaitForJobsThenClose();

  void Relabel();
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
  // text (-1) or "not connected" (0).
  int statusShown_ = 0;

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

  // When the board stopped answering (empty while it answers).
  QString noAnswerSince_;
  bool framed_ = false;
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
