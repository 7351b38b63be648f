#pragma once
// Helpers of the GUI tests: a simulated board on a pty, a settings file
// pointing at it, and waits on the event loop.
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "app/shell/main_window.h"
#include "app/shell/poll_controller.h"
#include "core/comm/link_settings.h"
#include "sim/pty_simulator.h"

namespace mt::gui::test {

inline std::unique_ptr<sim::PtySimulator> StartBoard(const sim::SimOptions& options = {}) {
  auto board = std::make_unique<sim::PtySimulator>(options);
  std::string error;
  if (!board->Start(&error)) qFatal("cannot start the simulated board: %s", error.c_str());
  return board;
}

inline LinkSettings LinkTo(const std::string& path, Language lang = Language::kSimplified) {
  LinkSettings link;
  link.portIndex = 0;
  link.portName = path;
  link.language = lang;
  return link;
}

// A window whose Comfig.ini (in `dir`) holds `link`.
inline std::unique_ptr<MainWindow> OpenWindow(const QTemporaryDir& dir, const LinkSettings& link) {
  MainWindowOptions options;
  options.settingsPath = dir.filePath("Comfig.ini").toStdString();
  SaveLinkSettings(options.settingsPath, link);
  auto window = std::make_unique<MainWindow>(options);
  window->show();
  return window;
}

// Waits for the window to show a cycle that ended with `outcome`, read at
// an address of `scope` (kNone: any address).
inline bool WaitForRecords(MainWindow* window, PollOutcome outcome, int timeoutMs = 10000,
                           PollScope scope = PollScope::kNone) {
  bool seen = false;
  auto connection = QObject::connect(window, &MainWindow::RecordsShown, [&](PollOutcome o, uint8_t address) {
    if (o == outcome && (scope == PollScope::kNone || PollScopeOf(address) == scope)) seen = true;
  });
  const bool got = QTest::qWaitFor([&] { return seen; }, timeoutMs);
  QObject::disconnect(connection);
  return got;
}
// Waits for a cycle that read the records of `scope`.
inline bool WaitForRecords(MainWindow* window, PollScope scope, int timeoutMs = 10000) {
  return WaitForRecords(window, PollOutcome::kDone, timeoutMs, scope);
}

// Stops polling and waits until no cycle runs (the port-busy flag is free).
inline void StopAndSettle(MainWindow* window) {
  window->StopPolling();
  if (!QTest::qWaitFor([&] { return !window->Poller()->CycleRunning(); }, 30000)) qWarning("a cycle is still running");
}

}  // namespace mt::gui::test

// Qt Test main on the offscreen platform unless another is asked for.
#define MT_GUI_TEST_MAIN(TestClass)                                                   \
  int main(int argc, char** argv) {                                                   \
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication app(argc, argv);                                                     \
    TestClass test;                                                                   \
    return QTest::qExec(&test, argc, argv);                                           \
  }
