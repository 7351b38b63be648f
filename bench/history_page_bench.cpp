// The history page reading a log of 500 records from the simulated board
// paced at 9600 baud: wall time from the button to the page's closing
// message as a ratio to the read's floor (the same floor as history_bench),
// how early the list starts filling, and the longest the window's event
// loop went without running while the records arrived.
#include "bench_help.h"
#include "history_floor.h"
#include "stall_meter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>

#include "app/maintenance/history_page.h"
#include "app/shell/message_box.h"
#include "sim/pty_simulator.h"

namespace {

// The simulated board serves this many records. The same count feeds the floor and must equal the
// rows seen for the run to pass.
constexpr int kRecords = 500;
constexpr uint32_t kBaud = 9600;
// The wall time may exceed the read's floor by at most 5 %. For example, a 100 s floor allows up
// to 105 s.
constexpr double kRatioLimit = 1.05;
constexpr qint64 kStallLimitMs = 50;

}  // namespace

constexpr const char* kUsage = R"(usage: history_page_bench
Presses the read button of the desktop history page against the simulated
board (500 records, paced at 9600 baud) and prints the wall time as a ratio
to the read's floor (limit 1.05), when the first and the last row reached
the list, and the longest event-loop stall while it ran (limit 50 ms).
Without a DISPLAY the page draws on Qt's offscreen platform. Takes about a
minute. Exit code 1 when the read failed or a limit was passed.
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage); code >= 0) return code;
  // The offscreen platform is chosen only when there is neither a display nor an explicit platform
  // choice, so a platform the caller set is kept.
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // QApplication picks its platform when it is constructed, so the variable has to be set before
  // this line.
  QApplication app(argc, argv);
  mt::sim::SimOptions options;
  options.maintenance.historyRecords = kRecords;
  options.baud = kBaud;
  mt::sim::PtySimulator board(options);
  std::string error;
  if (!board.Start(&error)) {
    std::fprintf(stderr, "cannot start the simulated board: %s\n", error.c_str());
    return 1;
  }
  mt::LinkSettings link;
  link.portIndex = 0;
  link.portName = board.SlavePath();
  link.baudRate = kBaud;
  QString closing;
  // Each shown message overwrites `closing`, so after the loop it holds the last message the page
  // showed.
  mt::gui::SetMessageHook([&closing](const mt::gui::ShownMessage& m) { closing = m.text; });
  // The page takes a callable for its target and gets the link to address 0. The lambda captures
  // `link` by reference, and `link` is declared earlier in main, so it outlives the page.
  mt::gui::HistoryPage page([&] { return mt::gui::BoardTarget{link, 0}; });
  page.resize(1366, 700);
  page.show();
  {
    // The first paint and layout happen before anything is measured.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
  }

  QElapsedTimer clock;
  qint64 firstRowMs = -1, lastRowMs = -1;
  int rows = 0;
  // Each shown record counts one row and moves the last-row time. The first-row time is set once,
  // because it starts at -1. Both stay -1 if no row ever arrives.
  QObject::connect(&page, &mt::gui::HistoryPage::RecordShown, &page, [&](int) {
    ++rows;
    lastRowMs = clock.elapsed();
    if (firstRowMs < 0) firstRowMs = lastRowMs;
  });
  QEventLoop loop;
  QObject::connect(&page, &mt::gui::HistoryPage::JobEnded, &loop, &QEventLoop::quit);
  // The loop ends on JobEnded, or after 180 s if the job never ends. In that case the row count or
  // the ratio is what fails the check.
  QTimer::singleShot(180000, &loop, &QEventLoop::quit);
  mt::bench::StallMeter stalls;
  stalls.Start();
  // The clock and the stall meter both start before the click is queued. The click only runs
  // inside loop.exec, so the event loop is measured from its first turn.
  clock.start();
  QTimer::singleShot(0, &page, [&page] { page.ReadButton()->click(); });
  loop.exec();
  const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const qint64 stall = stalls.Stop();
  board.Stop();

  const double floor = mt::bench::HistoryReadFloorSeconds(kRecords, kBaud);
  const double ratio = wall / floor;
  std::printf("history page: %d rows (list %d), \"%s\"\n", rows, page.HistoryList()->rowCount(), qPrintable(closing));
  std::printf("wall %.3f s  floor %.3f s  ratio %.4f  first row %lld ms  last row %lld ms  longest stall %lld ms\n",
              wall, floor, ratio, static_cast<long long>(firstRowMs), static_cast<long long>(lastRowMs),
              static_cast<long long>(stall));
  // All three conditions must hold: every record shown, ratio at most 1.05 and stall at most 50
  // ms. For example, 500 rows, ratio 1.03 and a 20 ms stall pass.
  const bool ok = rows == kRecords && ratio <= kRatioLimit && stall <= kStallLimitMs;
  std::printf("limits: ratio %.2f, stall %lld ms: %s\n", kRatioLimit, static_cast<long long>(kStallLimitMs),
              ok ? "within" : "over");
  return ok ? 0 : 1;
}
