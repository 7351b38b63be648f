// The trend charts' cost, in this process on Qt's offscreen platform (a
// DISPLAY is used when there is one). Not part of the test suite.
//
//   trend_bench [--seconds S]
//
// 1. Opening a full live-data log (a header and 14400 rows of 32 cells, as
//    one log file holds) in the trend tab and drawing it. Goal < 500 ms.
// 2. The whole app (main window, every page, the simulated board in this
//    process polled once a second) with 24 h of history in the trend tab:
//    CPU share over S seconds (default 30) each with the tab hidden, on
//    screen with its default 10 min window, and on screen showing all 24 h;
//    goal < 2 % of one core. Resident memory, goal < 120 MB.

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/controls/page_tab_ctrl.h"
#include "app/shell/main_window.h"
#include "app/trends/trend_chart.h"
#include "app/trends/trend_chart_view.h"
#include "app/trends/trends_page.h"
#include "bench_help.h"
#include "process_usage.h"
#include "core/monitoring/live_log.h"
#include "core/monitoring/poll_cycle.h"
#include "sim/demo_history.h"
#include "sim/pty_simulator.h"

namespace {

constexpr const char* kUsage = R"(usage: trend_bench [--seconds S]
Measures the trend charts in this process (offscreen without a DISPLAY):
opening and drawing a full live-data log of 32 cells (goal < 500 ms), then
the whole app polling the simulated board once a second with 24 h of
history in the trend tab: CPU share over S seconds (default 30) with the tab
hidden, showing 10 min and showing all 24 h (goal < 2 % of one core), and
resident memory (goal < 120 MB).
)";

double ResidentMb() {
  const long kb = mt::bench::ResidentKb();
  return kb < 0 ? -1 : static_cast<double>(kb) / 1024;
}

void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Report(const char* what, double value, const char* unit, double goal) {
  std::printf("%-58s %8.2f %-5s goal < %g %s  ratio %.2f\n", what, value, unit, goal, unit, value / goal);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage, {"--seconds"}, true); code >= 0) return code;
  int seconds = 30;
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(5, std::atoi(argv[i + 1]));
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  auto board = std::make_unique<mt::sim::PtySimulator>(mt::sim::DemoOptions());
  std::string error;
  if (!board->Start(&error)) {
    std::fprintf(stderr, "cannot start the simulated board: %s\n", error.c_str());
    return 1;
  }
  QTemporaryDir dir;
  mt::gui::MainWindowOptions options;
  options.settingsPath = dir.filePath("Comfig.ini").toStdString();
  options.demoPort = board->SlavePath();
  mt::gui::MainWindow window(options);
  window.resize(1366, 768);
  window.show();
  window.Tabs()->SelectPage(mt::gui::kTabTrends);
  mt::gui::TrendsPage* page = window.TrendsTab();
  Pump(200);

  // 1. A full log file of 32 cells, opened and drawn.
  const std::time_t start = std::time(nullptr) - 14400;
  if (!mt::sim::WriteDemoLog(dir.path().toStdString(), "full.xls", mt::LiveLog::kRowsPerFile, start, 32, 8)) {
    std::fprintf(stderr, "cannot write the log\n");
    return 1;
  }
  std::vector<double> opens;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer clock;
    clock.start();
    if (!page->OpenLog(dir.filePath("full.xls"))) {
      std::fprintf(stderr, "the log did not open\n");
      return 1;
    }
    page->View()->viewport()->repaint();
    opens.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (run == 0)
      std::printf("log: %zu rows of 32 cells, %d points drawn for cell 1\n", page->LogModel().Size(),
                  page->Chart()->SeriesIds().empty() ? 0 : static_cast<int>(page->Chart()->Points(0).size()));
    page->ShowLive();
    Pump(50);
  }
  std::sort(opens.begin(), opens.end());
  Report("open a full log (14401 lines, 32 cells) and draw it, median", opens[opens.size() / 2], "ms", 500);

  // 2. 24 h of history behind the live view, then polling once a second.
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  const size_t day = mt::TrendModel::kDefaultCapacity;
  mt::sim::ForEachDemoReading(day, 1.0, mt::sim::kDemoCells, 4, [&](size_t i, const mt::PackStatus& status) {
    page->AddPackStatus(status, now - static_cast<int64_t>((day - i) * 1000));
  });
  window.StartPolling();
  int updates = 0;
  QObject::connect(&window, &mt::gui::MainWindow::RecordsShown, [&](mt::PollOutcome outcome, uint8_t) {
    if (outcome == mt::PollOutcome::kDone) ++updates;
  });
  Pump(3000);  // the first cycles
  // CPU share while polling once a second: the tab hidden (polling alone),
  // then on screen with 10 min and with all 24 h.
  struct Phase {
    const char* what;
    int tab;
    int window;
  };
  const Phase phases[] = {
      {"polling, trend tab hidden: CPU of one core", mt::gui::kTabPackInfo, 1},
      {"live updates at 1 Hz, 10 min of 24 h shown: CPU of one core", mt::gui::kTabTrends, 1},
      {"live updates at 1 Hz, all 24 h shown: CPU of one core", mt::gui::kTabTrends, 3},
  };
  for (const Phase& phase : phases) {
    window.Tabs()->SelectPage(phase.tab);
    page->WindowSelector()->setCurrentIndex(phase.window);
    Pump(1500);
    updates = 0;
    const double cpu0 = mt::bench::ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Pump(seconds * 1000);
    const double cpu = mt::bench::ProcessCpuSeconds() - cpu0;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000;
    if (updates < seconds / 2) {
      std::fprintf(stderr, "the simulated board answered only %d times\n", updates);
      return 1;
    }
    Report(phase.what, 100 * cpu / elapsed, "%", 2);
  }
  const double rss = ResidentMb();
  window.StopPolling();
  std::printf("history: %zu readings (%.1f MB in the model)\n", page->LiveModel().Size(),
              static_cast<double>(page->LiveModel().MemoryBytes()) / 1e6);
  Report("resident memory of the app with 24 h of history", rss, "MB", 120);
  Pump(3500);
  return 0;
}
