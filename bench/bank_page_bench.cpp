// The bank page watching 16 packs: the simulated bank (bmssim --bus 16,
// paced at 9600 baud) runs as a process of its own on a pty, so what this
// process spends is the page's: its window thread and the job runner's
// polling thread. Prints the CPU share of one core while polling (goal
// <= 2 %) and the longest gap between two turns of the window's event loop
// (goal < 50 ms), each with its ratio to the goal.
//
//   bank_page_bench [SECONDS]   watch for SECONDS (default 30)
//
// Without a DISPLAY the page draws on Qt's offscreen platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/monitoring/bank_page.h"
#include "app/shell/job_runner.h"
#include "bench_help.h"
#include "process_usage.h"
#include "stall_meter.h"

namespace {

constexpr double kCpuGoalPercent = 2.0;
constexpr double kStallGoalMs = 50.0;

// bmssim as a child: its first line on stdout is the pty path.
struct Bank {
  pid_t pid = -1;
  std::string path;
  ~Bank() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

bool StartBank(Bank& bank) {
  int out[2];
  if (::pipe(out) != 0) return false;
  bank.pid = ::fork();
  if (bank.pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    execl(MT_BMSSIM_PATH, MT_BMSSIM_PATH, "--bus", "16", "--baud", "9600", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(out[1]);
  if (bank.pid < 0) return false;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') bank.path += c;
  ::close(out[0]);
  return !bank.path.empty();
}

}  // namespace

constexpr const char* kUsage = R"(usage: bank_page_bench [SECONDS]   the bank page polling 16 packs at 9600 baud for
                                   SECONDS (default 30): CPU share of one core and
                                   the longest event-loop stall, against their goals
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage, {}, true); code >= 0) return code;
  const int seconds = argc >= 2 ? std::max(5, std::atoi(argv[1])) : 30;
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  Bank bank;
  if (!StartBank(bank)) {
    std::fprintf(stderr, "cannot start %s --bus 16\n", MT_BMSSIM_PATH);
    return 1;
  }
  QApplication app(argc, argv);
  mt::LinkSettings link;
  link.portIndex = 0;
  link.portName = bank.path;
  link.baudRate = 9600;
  mt::gui::BankPage page([link] { return mt::gui::BoardTarget{link, 0, mt::kAfeOz3717}; });
  page.resize(1200, 700);
  page.show();
  page.Addresses()->setText("0-15");
  mt::bench::StallMeter stalls;
  // The first round fills the table (and sizes its columns); the measure starts after it.
  page.StartWatching();
  while (page.RoundsDone() < 1) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  const int roundsBefore = page.RoundsDone();
  // The CPU share first, with nothing else in the process waking up; then
  // the stalls, measured by a 2 ms timer that costs CPU of its own.
  const double cpuStart = mt::bench::ProcessCpuSeconds();
  const double windowStart = mt::bench::ThreadCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  app.exec();
  const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
  const double cpu = mt::bench::ProcessCpuSeconds() - cpuStart;
  const double windowCpu = mt::bench::ThreadCpuSeconds() - windowStart;
  stalls.Start();
  QTimer::singleShot(std::max(10, seconds / 2) * 1000, &app, &QApplication::quit);
  app.exec();
  const qint64 longest = stalls.Stop();
  page.StopWatching();
  const int rounds = page.RoundsDone() - roundsBefore;
  const double percent = 100.0 * cpu / wallSeconds;
  std::printf("bank page polling 16 packs at 9600 baud for %.1f s (%d rounds), the bank in its own process\n",
              wallSeconds, rounds);
  std::printf("  cpu     %.3f s: %.2f %% of one core (goal <= %.0f %%: %.2f of the goal)\n", cpu, percent,
              kCpuGoalPercent, percent / kCpuGoalPercent);
  std::printf("          of which the window thread %.3f s (%.2f %%), the polling thread the rest\n", windowCpu,
              100.0 * windowCpu / wallSeconds);
  std::printf("  stall   longest %lld ms between two turns of the event loop (goal < %.0f ms: %.2f of the goal)\n",
              static_cast<long long>(longest), kStallGoalMs, static_cast<double>(longest) / kStallGoalMs);
  page.Runner()->CancelAndWait(10000);
  return 0;
}
