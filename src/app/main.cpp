// morvanetools: the desktop app.
//
//   morvanetools              the tool, on the port stored in Comfig.ini
//   morvanetools --demo       the same against a simulated board in this process
//   morvanetools --demo --bus N   ... a simulated bank of N packs (addresses 0..N-1)
//   morvanetools --autostart  press Start at once
//   morvanetools --open-log FILE.xls   plot a saved live-data log in the trend tab
//   morvanetools --help | --version
//
// Hidden options for the screenshot script and the start-up benchmark:
//   --screenshot-dir DIR   (with --demo) save every tab in every language, then quit
//   --exit-after-first-paint   print "painted <ms> <width>x<height>" once the window has painted, then quit
//
// Texts on the terminal are in the language of the settings file, as the
// window's are; before one is stored (a first run), the system locale's.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_version.h"
#include "app/controls/page_tab_ctrl.h"
#include "app/shell/job_runner.h"
#include "app/shell/main_window.h"
#include "app/shell/screenshot_tour.h"
#include "app/trends/trends_page.h"
#include "core/comm/link_settings.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"
#include "sim/memory_simulator.h"

namespace {

constexpr const char* kProgram = "morvanetools";
constexpr const char* kTitle = "MORVANETOOLS V2.7-20230306";

// Reports the first paint of the main window, with the window's size (the
// start-up benchmark opens its bare window at the same size).
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(QElapsedTimer* clock) : clock_(clock) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      const auto* window = static_cast<const QWidget*>(watched);
      std::printf("painted %lld %dx%d\n", static_cast<long long>(clock_->elapsed()), window->width(), window->height());
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer* clock_;
  bool done_ = false;
};

struct Options {
  bool demo = false;
  int bus = 0;  // --bus N with --demo
  bool autostart = false;
  bool firstPaint = false;
  bool help = false;
  bool version = false;
  QString screenshotDir;
  QString openLog;
  std::string unknown;  // the first option not understood
  std::optional<std::string> badBus;  // --bus with no number of packs from 1 to 16: what was given
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--demo") o.demo = true;
    else if (arg == "--bus") {
      const std::string value = i + 1 < argc ? argv[++i] : "";
      const bool number = !value.empty() && value.size() <= 2 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      const int packs = number ? std::atoi(value.c_str()) : 0;
      if (packs >= 1 && packs <= 16) o.bus = packs;
      else if (!o.badBus) o.badBus = value;
    }
    else if (arg == "--autostart") o.autostart = true;
    else if (arg == "--exit-after-first-paint") o.firstPaint = true;
    else if (arg == "--help" || arg == "-h") o.help = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--screenshot-dir" && i + 1 < argc) o.screenshotDir = QString::fromLocal8Bit(argv[++i]);
    else if (arg == "--open-log" && i + 1 < argc) o.openLog = QString::fromLocal8Bit(argv[++i]);
    else if (arg.rfind("--open-log=", 0) == 0) o.openLog = QString::fromLocal8Bit(argv[i] + 11);
    else if (o.unknown.empty()) o.unknown = std::string(arg);
  }
  return o;
}

// The language the window would open in: the stored one, else the locale's.
mt::Language WindowLanguage() { return mt::LoadLinkSettings(mt::SettingsFilePath()).language; }

void PrintLine(std::FILE* out, std::string_view text) {
  std::fprintf(out, "%.*s\n", static_cast<int>(text.size()), text.data());
}

// No display to open the window on: the platform would abort. Said in one
// line instead, with a non-zero exit.
bool NoDisplay() {
  auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return !value || !*value;
  };
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view chosen = platform ? platform : "";
  if (chosen.empty()) return unset("DISPLAY") && unset("WAYLAND_DISPLAY");
  if (chosen.substr(0, 3) == "xcb") return unset("DISPLAY");
  return false;  // offscreen, vnc, wayland, ...: the platform knows best
}

// A display that is named but cannot be opened ends in Qt's fatal message
// while the application is constructed; it is turned into the same line.
// Messages of the start-up are held back until it is known to have worked,
// so that a failed start says one line only.
QtMessageHandler gQtHandler = nullptr;
bool gStarting = true;
std::vector<std::pair<QtMsgType, QString>> gHeldBack;

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!gStarting) {
    if (gQtHandler) gQtHandler(type, context, message);
    return;
  }
  if (type == QtFatalMsg) {
    PrintLine(stderr, mt::Tr("app.no_display", WindowLanguage()));
    std::_Exit(1);
  }
  gHeldBack.emplace_back(type, message);
}

void StartupDone() {
  gStarting = false;
  const QMessageLogContext none;
  for (const auto& [type, message] : gHeldBack)
    if (gQtHandler) gQtHandler(type, none, message);
  gHeldBack.clear();
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  const Options options = ParseOptions(argc, argv);
  if (!options.unknown.empty()) {
    const mt::Language lang = WindowLanguage();
    PrintLine(stderr, mt::TrFill("app.unknown_option", lang, {{"option", options.unknown}}));
    std::fputs(std::string(mt::Tr("app.usage", lang)).c_str(), stderr);
    return 2;
  }
  // A bank of packs is simulated only: on real packs the window's address
  // selector and the Bank tab reach them.
  if (options.badBus || (options.bus > 0 && !options.demo)) {
    const mt::Language lang = WindowLanguage();
    PrintLine(stderr, options.badBus ? mt::TrFill("app.bad_bus", lang, {{"value", *options.badBus}})
                                     : std::string(mt::Tr("app.bus_needs_demo", lang)));
    return 2;
  }
  if (options.help) {
    std::fputs(std::string(mt::Tr("app.usage", WindowLanguage())).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n%s\n", mt::build::VersionLine(kProgram).c_str(), kTitle);
    return 0;
  }
  if (NoDisplay()) {
    PrintLine(stderr, mt::Tr("app.no_display", WindowLanguage()));
    return 1;
  }

  gQtHandler = qInstallMessageHandler(StartupMessages);
  QApplication app(argc, argv);
  StartupDone();
  QGuiApplication::setDesktopFileName(MT_APP_ID);

  // --demo: the simulated board answers on an in-memory line of this
  // process ("sim:"); it starts once the window has painted.
  std::unique_ptr<mt::sim::MemorySimulator> board;
  mt::gui::MainWindowOptions windowOptions;
  windowOptions.settingsPath = mt::SettingsFilePath();
  windowOptions.build.version = mt::build::kVersion;
  windowOptions.build.commit = mt::build::kCommit;
  if (!mt::build::kCommitDate.empty()) windowOptions.build.commit += " (" + std::string(mt::build::kCommitDate) + ")";
  if (options.demo) {
    board = std::make_unique<mt::sim::MemorySimulator>(mt::sim::DemoOptions(0, options.bus));
    windowOptions.demoPort = board->PortText();
    windowOptions.demoBootTarget = [sim = board.get()](mt::ChipFamily chip, uint32_t bootBaud) {
      sim->SetBootTarget(mt::ChipFamilyIndex(chip), bootBaud);
    };
  }

  auto window = std::make_unique<mt::gui::MainWindow>(windowOptions);
  FirstPaintWatch watch(&clock);
  if (options.firstPaint) window->installEventFilter(&watch);
  // The rest once the window is on screen: the demo board, and what the
  // command line asks for.
  QObject::connect(window.get(), &mt::gui::MainWindow::FirstPainted, window.get(), [&] {
    std::string error;
    if (board && !board->Start(&error)) {
      PrintLine(stderr, mt::TrFill("app.demo_failed", WindowLanguage(), {{"error", error}}));
      QApplication::exit(1);
      return;
    }
    if (options.autostart) window->StartPolling();
    if (!options.openLog.isEmpty()) {
      window->Tabs()->SelectPage(mt::gui::kTabTrends);
      QString failure;
      if (!window->TrendsTab()->OpenLog(options.openLog, &failure)) PrintLine(stderr, failure.toStdString());
    }
    if (!options.screenshotDir.isEmpty()) mt::gui::RunScreenshotTour(window.get(), options.screenshotDir);
  });
  window->show();
  const int rc = QApplication::exec();
  // The window waited (bounded) for its jobs when it closed. One still
  // waiting on a silent line is not waited for again (the runner's
  // destructor would): the process ends and the system closes the port.
  if (mt::gui::JobRunner::JobsRunning() > 0) std::_Exit(rc);
  window.reset();
  return rc;
}
