// The polling cycle of bmsctl.exe (the Windows build) under wine against
// its floor at 9600 baud: the simulated board paced at 9600 baud on a
// pseudo-terminal, socat joining it to the pseudo-terminal that the wine
// prefix maps as a COM port, and `bmsctl.exe monitor --interval-ms 0` run
// for two counts of cycles, so that the program's start-up under wine
// cancels out of the difference. Run through
//
//   tests/windows/run-wine-tests --bench [CYCLES]
//
// which makes the prefix and names it in the environment (MT_WINE,
// MT_WINEPREFIX, MT_WINDOWS_BUILD, MT_WINE_COM, MT_WINE_COM_LINK).
#include "bench_help.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/pty_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBaud = 9600;
constexpr double kBitsPerByte = 10.0;  // start, 8 data bits, stop

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Runs the program with its output thrown away; false when it failed.
bool RunQuiet(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

constexpr const char* kUsage = R"(usage: wine_poll_cycle_bench [CYCLES]   polling cycle of bmsctl.exe under wine against its
                                        floor at 9600 baud (default 20 cycles); run through
                                        tests/windows/run-wine-tests --bench [CYCLES]
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage, {}, true); code >= 0) return code;
  const int cycles = argc >= 2 ? std::max(2, std::atoi(argv[1])) : 20;
  const std::string wine = Variable("MT_WINE"), prefix = Variable("MT_WINEPREFIX"), build = Variable("MT_WINDOWS_BUILD");
  const std::string com = Variable("MT_WINE_COM"), comLink = Variable("MT_WINE_COM_LINK");
  if (wine.empty() || prefix.empty() || build.empty() || com.empty() || comLink.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  mt::sim::SimOptions options;
  options.baud = kBaud;
  mt::sim::PtySimulator board(options);
  std::string error;
  if (!board.Start(&error)) {
    std::fprintf(stderr, "cannot start the simulated board: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::remove(comLink, ec);
  const pid_t socat = fork();
  if (socat == 0) {
    const std::string mapped = "PTY,link=" + comLink + ",rawer,echo=0";
    const std::string line = "FILE:" + board.SlavePath() + ",rawer,echo=0";
    execlp("socat", "socat", mapped.c_str(), line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 250 && !std::filesystem::exists(comLink, ec); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // The floor, as for the Linux build: 100 ms sleep, a 20 ms Delay before
  // each of the three requests, two 30 ms Delays between them, and every
  // byte's time on the wire.
  size_t replyBytes = 0;
  {
    std::lock_guard lock(board.Bus().Mutex());
    const auto& pack = board.Bus().Board(0)->pack;
    replyBytes = (pack.BasicInfo().size() + 8) + (pack.CellVoltages().size() + 8) + (pack.HardwareText().size() + 8);
  }
  const size_t requestBytes = 3 * 8;
  const double wireMs = static_cast<double>(requestBytes + replyBytes) * kBitsPerByte * 1000.0 / kBaud;
  const double floorMs = 100 + 3 * 20 + 2 * 30 + wireMs;

  const std::vector<std::string> env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all"};
  auto monitor = [&](int count) {
    const auto start = Clock::now();
    const bool ok = RunQuiet({wine, build + "/bmsctl.exe", "--port", com, "monitor", "--count", std::to_string(count),
                              "--interval-ms", "0"},
                             env);
    return ok ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1.0;
  };
  // A few short and long runs; the best of each stands for the run without
  // the machine's other work.
  double shortBest = 1e12, longBest = 1e12;
  const int shortCount = 1;
  for (int i = 0; i < 3; ++i) {
    const double s = monitor(shortCount), l = monitor(cycles + shortCount);
    if (s < 0 || l < 0) {
      std::fprintf(stderr, "bmsctl.exe monitor failed under wine\n");
      kill(socat, SIGTERM);
      waitpid(socat, nullptr, 0);
      return 1;
    }
    shortBest = std::min(shortBest, s);
    longBest = std::min(longBest, l);
  }
  kill(socat, SIGTERM);
  waitpid(socat, nullptr, 0);
  board.Stop();

  const double cycleMs = (longBest - shortBest) / cycles;
  std::error_code sizeError;
  const auto exeBytes = std::filesystem::file_size(build + "/bmsctl.exe", sizeError);
  std::printf("bmsctl.exe polling cycle under wine at %u baud through %s, %d cycles (best of 3 runs)\n", kBaud,
              com.c_str(), cycles);
  std::printf("  floor   %.1f ms (sleeps and Delays 220 ms, wire %.1f ms for %zu bytes)\n", floorMs, wireMs,
              requestBytes + replyBytes);
  std::printf("  cycle   %.1f ms (a run of %d cycles %.0f ms, of %d cycle %.0f ms: start-up under wine %.0f ms)\n",
              cycleMs, cycles + shortCount, longBest, shortCount, shortBest, shortBest - cycleMs);
  std::printf("  ratio   %.3f (cycle / floor; goal <= 1.05)\n", cycleMs / floorMs);
  if (!sizeError) std::printf("  size    bmsctl.exe %.2f MB (%ju bytes)\n", static_cast<double>(exeBytes) / 1e6,
                              static_cast<uintmax_t>(exeBytes));
  return 0;
}
