// The parameter page's Read and Write against the simulated board paced at
// 9600 baud: wall time from the button to the page's outcome as a ratio to
// the operation's floor (the same floors as parameters_bench), and the
// longest the window's event loop went without running while each job ran.
// The page stays usable only if the serial work never runs on its thread.
#include "bench_help.h"
#include "parameter_floors.h"
#include "stall_meter.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/parameters/parameter_diff_dialog.h"
#include "app/parameters/parameter_page.h"
#include "app/parameters/parameter_write_dialog.h"
#include "app/shell/message_box.h"
#include "sim/pty_simulator.h"

namespace {

constexpr double kRatioLimit = 1.05;
constexpr qint64 kStallLimitMs = 50;

// Runs the event loop until `signal` of `sender` fires (at most 60 s);
// the first argument it carried, false on time-out.
template <typename Sender, typename Signal>
bool WaitFor(Sender* sender, Signal signal) {
  QEventLoop loop;
  bool result = false;
  auto connection = QObject::connect(sender, signal, &loop, [&](bool ok) {
    result = ok;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return result;
}

}  // namespace

constexpr const char* kUsage = R"(usage: parameter_page_bench
Presses Read, then Write (confirming the diff, verify off) on the desktop
parameter page against the simulated board paced at 9600 baud, twice, and
prints each job's wall time as a ratio to its floor (limit 1.05) and the
longest event-loop stall while it ran (limit 50 ms). Without a DISPLAY the
page draws on Qt's offscreen platform. Exit code 1 when a job failed or a
limit was passed.
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage); code >= 0) return code;
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  mt::sim::SimOptions options;
  options.baud = 9600;
  mt::sim::PtySimulator board(options);
  std::string error;
  if (!board.Start(&error)) {
    std::fprintf(stderr, "cannot start the simulated board: %s\n", error.c_str());
    return 1;
  }
  mt::LinkSettings link;
  link.portIndex = 0;
  link.portName = board.SlavePath();
  link.baudRate = 9600;
  mt::gui::SetMessageHook([](const mt::gui::ShownMessage& m) {
    std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
  });
  mt::gui::ParameterPage page([&] { return mt::gui::BoardTarget{link, 0, mt::kAfeOz3717}; });
  page.resize(1366, 700);
  page.show();
  page.VerifyBox()->setChecked(false);
  {
    // The first paint and layout happen before anything is measured.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
  }
  // Every diff before a write is confirmed as soon as it shows.
  QObject::connect(&page, &mt::gui::ParameterPage::DiffShown, &page, [&page] {
    QTimer::singleShot(0, &page, [&page] {
      if (auto* diff = page.DiffDialog()) diff->Choose(mt::gui::ParameterDiffDialog::Choice::kWrite);
    });
  });

  int status = 0;
  mt::bench::StallMeter stalls;
  for (int run = 1; run <= 2; ++run) {
    QElapsedTimer clock;
    stalls.Start();
    clock.start();
    QTimer::singleShot(0, &page, [&page] { page.Read(); });
    const bool read = WaitFor(&page, &mt::gui::ParameterPage::ReadEnded);
    const double readMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const qint64 readStall = stalls.Stop();
    if (!read || !page.BoardSet()) {
      std::fprintf(stderr, "run %d: the read failed\n", run);
      return 1;
    }
    const double readFloor = mt::bench::ReadFloor(*page.BoardSet());

    stalls.Start();
    clock.start();
    QTimer::singleShot(0, &page, [&page] { page.Write(); });
    const bool written = WaitFor(&page, &mt::gui::ParameterPage::WriteEnded);
    const double writeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const qint64 writeStall = stalls.Stop();
    if (!written || !page.BoardSet()) {
      std::fprintf(stderr, "run %d: the write failed\n", run);
      return 1;
    }
    const double writeFloor = mt::bench::WriteFloor(*page.BoardSet());
    if (auto* dialog = page.WriteDialog()) dialog->close();

    const double readRatio = readMs / readFloor, writeRatio = writeMs / writeFloor;
    std::printf("run %d  read : %8.1f ms  floor %8.1f ms  ratio %.3f  longest stall %3lld ms\n", run, readMs, readFloor,
                readRatio, static_cast<long long>(readStall));
    std::printf("run %d  write: %8.1f ms  floor %8.1f ms  ratio %.3f  longest stall %3lld ms\n", run, writeMs,
                writeFloor, writeRatio, static_cast<long long>(writeStall));
    if (std::max(readRatio, writeRatio) > kRatioLimit || std::max(readStall, writeStall) > kStallLimitMs) status = 1;
  }
  std::printf("limits: ratio %.2f, stall %lld ms: %s\n", kRatioLimit, static_cast<long long>(kStallLimitMs),
              status == 0 ? "within" : "over");
  board.Stop();
  return status;
}
