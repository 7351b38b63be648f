// morvanetools: the desktop app.
//
//   morvanetools           the tool, on the port stored in Comfig.ini
//   morvanetools --demo    the same against a simulated board in this process
//
// Hidden options for the screenshot script and the start-up benchmark:
//   --screenshot-dir DIR   (with --demo) save every tab in every language, then quit
//   --autostart            press Start at once
//   --exit-after-first-paint   print "painted <ms>" once the window has painted, then quit
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/shell/main_window.h"
#include "app/shell/job_runner.h"
#include "app/shell/screenshot_tour.h"
#include "core/comm/link_settings.h"
#include "sim/pty_simulator.h"

namespace {

// Reports the first paint of the main window.
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(QElapsedTimer* clock) : clock_(clock) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      std::printf("painted %lld\n", static_cast<long long>(clock_->elapsed()));
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer* clock_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool demo = args.contains("--demo");
  const bool autostart = args.contains("--autostart");
  const bool firstPaint = args.contains("--exit-after-first-paint");
  QString screenshotDir;
  if (const auto at = args.indexOf("--screenshot-dir"); at >= 0 && at + 1 < args.size()) screenshotDir = args[at + 1];
  for (const QString& arg : args.mid(1)) {
    if (arg.startsWith("--") && arg != "--demo" && arg != "--autostart" && arg != "--exit-after-first-paint" &&
        arg != "--screenshot-dir") {
      std::fprintf(stderr, "morvanetools: unknown option %s\nusage: morvanetools [--demo]\n", qPrintable(arg));
      return 2;
    }
  }

  std::unique_ptr<mt::sim::PtySimulator> board;
  mt::gui::MainWindowOptions options;
  options.settingsPath = mt::SettingsFilePath();
  if (demo) {
    board = std::make_unique<mt::sim::PtySimulator>(mt::sim::DemoOptions());
    std::string error;
    if (!board->Start(&error)) {
      std::fprintf(stderr, "morvanetools: cannot start the simulated board: %s\n", error.c_str());
      return 1;
    }
    options.demoPort = board->SlavePath();
  }

  auto window = std::make_unique<mt::gui::MainWindow>(options);
  FirstPaintWatch watch(&clock);
  if (firstPaint) window->installEventFilter(&watch);
  window->show();
  if (autostart) window->StartPolling();
  if (!screenshotDir.isEmpty()) mt::gui::RunScreenshotTour(window.get(), screenshotDir);
  const int rc = QApplication::exec();
  // The window waited (bounded) for its jobs when it closed. One still
  // waiting on a silent line is not waited for again (the runner's
  // destructor would): the process ends and the system closes the port.
  if (mt::gui::JobRunner::JobsRunning() > 0) std::_Exit(rc);
  window.reset();
  return rc;
}
