#include "app/shell/screenshot_tour.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "app/controls/page_tab_ctrl.h"
#include "app/maintenance/calibration_page.h"
#include "app/maintenance/history_page.h"
#include "app/firmware/upgrade_tour.h"
#include "app/parameters/parameter_page.h"
#include "app/shell/main_window.h"
#include "app/shell/message_box.h"
#include "app/trends/trends_page.h"
#include "core/comm/transactions.h"
#include "core/monitoring/poll_cycle.h"
#include "sim/demo_history.h"
#include "app/monitoring/bank_page.h"
#include "app/parameters/bank_params_panel.h"
#include "app/shell/job_runner.h"
#include "app/shell/poll_controller.h"
#include <QCheckBox>
#include <QLineEdit>

namespace mt::gui {
namespace {

constexpr const char* kTabNames[kTabCount] = {"packinfo", "bank",     "parameter", "history",
                                              "calibration", "other", "parallel",  "trends"};

void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Waits until the window has shown the records of a cycle that read this
// scope (at most 15 s).
bool WaitForRecords(MainWindow* window, PollScope scope) {
  QEventLoop loop;
  bool seen = false;
  auto connection = QObject::connect(window, &MainWindow::RecordsShown, &loop, [&](PollOutcome outcome, uint8_t address) {
    if (outcome == PollOutcome::kDone && PollScopeOf(address) == scope) {
      seen = true;
      loop.quit();
    }
  });
  QTimer::singleShot(15000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return seen;
}

// Reads the board's parameter set into the parameter page (at most 30 s).
bool ReadParameterPage(MainWindow* window) {
  QEventLoop loop;
  bool done = false;
  auto connection = QObject::connect(window->ParamPage(), &ParameterPage::ReadEnded, &loop, [&](bool ok) {
    done = ok;
    loop.quit();
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  window->ParamPage()->Read();
  loop.exec();
  QObject::disconnect(connection);
  return done;
}

// The bank page watching the demo's packs after a round, with the packs'
// sets read and compared with pack 0's, only the differing fields shown.
bool WatchBank(MainWindow* window) {
  BankPage* page = window->BankTab();
  window->Tabs()->SelectPage(kTabBank);
  // The window's own polling ends first: the bank takes the port when it is free.
  for (int i = 0; i < 100 && window->Poller()->CycleRunning(); ++i) Pump(100);
  page->Addresses()->setText("0-3");
  page->StartWatching();
  for (int i = 0; i < 300 && page->RoundsDone() < 1; ++i) Pump(100);
  page->StopWatching();
  for (int i = 0; i < 300 && page->Runner()->IsRunning(); ++i) Pump(100);
  QEventLoop loop;
  bool read = false;
  auto connection = QObject::connect(page->Params(), &BankParamsPanel::SetsRead, &loop, [&] {
    read = true;
    loop.quit();
  });
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  page->Params()->ReadSets();
  loop.exec();
  QObject::disconnect(connection);
  page->Params()->ChooseReference(1);
  page->Params()->OnlyDiffering()->setChecked(true);
  page->StartWatching();
  for (int i = 0; i < 300 && page->RoundsDone() < 2; ++i) Pump(100);
  return read && page->RoundsDone() >= 2;
}

// A change of language starts the status line over ("not connected"): the
// shot waits for the next cycle to report, so it shows the live status.
// kNone: the shot does not wait.
bool Save(MainWindow* window, const QDir& dir, Language lang, int tab, PollScope scope, const QString& suffix = {}) {
  bool ok = true;
  window->Tabs()->SelectPage(tab);
  if (window->Lang() != lang) {
    window->SetLanguage(lang);
    ok = scope == PollScope::kNone || WaitForRecords(window, scope);
  }
  Pump(150);
  const QString name = QString("%1-%2-%3%4.png").arg(QString::fromUtf8(LanguageCode(lang).data(), static_cast<qsizetype>(LanguageCode(lang).size()))).arg(tab).arg(kTabNames[tab]).arg(suffix);
  if (!window->grab().save(dir.filePath(name))) std::fprintf(stderr, "screenshot: cannot write %s\n", qPrintable(name));
  return ok;
}

}  // namespace

void RunScreenshotTour(MainWindow* window, const QString& directory) {
  QTimer::singleShot(0, window, [window, directory] {
    QDir dir(directory);
    dir.mkpath(".");
    // The whole screen, as a user on that screen would make it: the layout
    // at the screen's own size.
    if (const QScreen* screen = window->screen()) window->setGeometry(screen->availableGeometry());
    Pump(200);
    // The pages' closing messages would wait for a click: the tour only looks.
    SetMessageHook([](const ShownMessage&) {});
    window->StartPolling();
    bool ok = WaitForRecords(window, PollScope::kSingleBoard) && WaitForRecords(window, PollScope::kSingleBoard);
    // The history log read from the board, and a few references typed in.
    HistoryPage* history = window->HistoryTab();
    QEventLoop read;
    QObject::connect(history, &HistoryPage::JobEnded, &read, &QEventLoop::quit);
    QTimer::singleShot(60000, &read, &QEventLoop::quit);
    history->ReadButton()->click();
    read.exec();
    CalibrationPage* calibration = window->CalibrationTab();
    calibration->CellReference(1)->setText("3300");
    calibration->CellReference(2)->setText("3305");
    calibration->TemperatureReference(0)->setText("25.0");
    ok = ReadParameterPage(window) && ok;
    for (Language lang : kAllLanguages)
      for (int tab : {kTabPackInfo, kTabParameter, kTabCalibration, kTabOther})
        ok = Save(window, dir, lang, tab, PollScope::kSingleBoard) && ok;
    // The trend tab with the readings of this run.
    for (Language lang : kAllLanguages) ok = Save(window, dir, lang, kTabTrends, PollScope::kSingleBoard) && ok;
    // The history page with the old all-packs list beneath the log.
    window->AddressSelector()->setCurrentIndex(kAddressAllLegacy);
    ok = WaitForRecords(window, PollScope::kAllPacksLegacy) && ok;
    for (Language lang : kAllLanguages) ok = Save(window, dir, lang, kTabHistory, PollScope::kAllPacksLegacy) && ok;
    window->AddressSelector()->setCurrentIndex(kAddressAllParallel);
    ok = WaitForRecords(window, PollScope::kAllPacksParallel) && ok;
    for (Language lang : kAllLanguages) ok = Save(window, dir, lang, kTabParallel, PollScope::kAllPacksParallel) && ok;
    window->StopPolling();
    ok = WatchBank(window) && ok;
    for (Language lang : kAllLanguages) ok = Save(window, dir, lang, kTabBank, PollScope::kNone) && ok;
    window->BankTab()->StopWatching();
    // Two hours of the simulated pack saved as a live-data log and opened
    // in the trend tab for plotting.
    QTemporaryDir logDir;
    const std::time_t twoHoursAgo = std::time(nullptr) - 2 * 3600;
    if (sim::WriteDemoLog(logDir.path().toStdString(), "demo-log.xls", 2 * 3600, twoHoursAgo) &&
        window->TrendsTab()->OpenLog(logDir.filePath("demo-log.xls"))) {
      for (Language lang : kAllLanguages) ok = Save(window, dir, lang, kTabTrends, PollScope::kNone, "-log") && ok;
    } else {
      ok = false;
    }
    ok = SaveUpgradeDialogShots(window, directory) && ok;
    SetMessageHook({});
    std::fprintf(stderr, "screenshot: %s\n", ok ? "done" : "done, but the board did not answer every time");
    QApplication::exit(ok ? 0 : 1);
  });
}

}  // namespace mt::gui
