// Polling cycle benchmarks against the simulated board paced at 9600 baud.
//
//   poll_cycle_bench            wall time of a single-board cycle against its
//                               floor (mandated sleeps and Delays plus the
//                               bytes' wire time), printed as a ratio, over a
//                               pty and over TCP (the board behind a local
//                               listener, as a serial-to-Ethernet converter)
//   poll_cycle_bench --cpu [N]  CPU seconds / wall seconds of
//                               `bmsctl monitor --count N` (default 60: a minute)
#include "bench_help.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/comm/port_busy.h"
#include "core/monitoring/poll_cycle.h"
#include "sim/pty_simulator.h"
#include "sim/tcp_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBaud = 9600;
constexpr double kBitsPerByte = 10.0;  // start, 8 data bits, stop

// The seconds and microseconds of a timeval, joined into fractional seconds.
double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Default simulator options, paced at 9600 baud.
mt::sim::SimOptions PacedBoard() {
  mt::sim::SimOptions options;
  options.baud = kBaud;
  return options;
}

// Takes the base simulator, so the pty and TCP boards share the same start check.
bool Started(mt::sim::Simulator& board) {
  std::string error;
  if (board.Start(&error)) return true;
  std::fprintf(stderr, "cannot start the simulated board: %s\n", error.c_str());
  return false;
}

int WallRatio(mt::sim::Simulator& board, const char* line, int cycles) {
  if (!Started(board)) return 1;
  mt::LinkSettings link;
  link.portIndex = 0;
  // PortText rather than a pty path, so the same code reaches the board over either line.
  link.portName = board.PortText();
  link.baudRate = kBaud;
  mt::PollRequest request;
  request.link = link;

  // The floor: 100 ms sleep, a 20 ms Delay before each of the three requests,
  // two 30 ms Delays between them, and every byte's time on the wire.
  size_t replyBytes = 0;
  {
    std::lock_guard lock(board.Bus().Mutex());
    const auto& pack = board.Bus().Board(0)->pack;
    // The replies are three payloads of 8 extra bytes each. Together with 24 request bytes they
    // make the wire time below.
    replyBytes = (pack.BasicInfo().size() + 8) + (pack.CellVoltages().size() + 8) + (pack.HardwareText().size() + 8);
  }
  const size_t requestBytes = 3 * 8;
  // For example, 148 bytes × 10 bits × 1000 / 9600 ≈ 154.2 ms, giving a floor of 374.2 ms.
  const double wireMs = static_cast<double>(requestBytes + replyBytes) * kBitsPerByte * 1000.0 / kBaud;
  const double floorMs = 100 + 3 * 20 + 2 * 30 + wireMs;

  std::vector<double> times;
  mt::PollRecords records;
  for (int i = 0; i < cycles; ++i) {
    const auto start = Clock::now();
    const mt::PollResult result = mt::PollOnce(request, records);
    times.push_back(Ms(Clock::now() - start));
    // The cycle is timed before its outcome is checked. The first incomplete cycle ends the run
    // with 1.
    if (!result.Done()) {
      std::fprintf(stderr, "cycle %d ended in readStatus %d\n", i + 1,
                   mt::ReadStatusNumber(result.outcome, request.address));
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  // With an even count this takes the upper middle value. For example, index 10 of 20.
  const double median = times[times.size() / 2];
  std::printf("single-board polling cycle at %u baud over %s, %d cycles\n", kBaud, line, cycles);
  // The 220 ms printed is the fixed 100 + 3 × 20 + 2 × 30 part of the floor.
  std::printf("  floor   %.1f ms (sleeps and Delays 220 ms, wire %.1f ms for %zu bytes)\n", floorMs, wireMs,
              requestBytes + replyBytes);
  std::printf("  wall    median %.1f ms, best %.1f ms, worst %.1f ms\n", median, times.front(), times.back());
  std::printf("  ratio   %.3f (median wall / floor; goal <= 1.05)\n", median / floorMs);
  return 0;
}

int CpuRatio(int cycles) {
  mt::sim::PtySimulator board(PacedBoard());
  if (!Started(board)) return 1;
  const std::string count = std::to_string(cycles);
  // bmsctl comes from the path in the MT_BMSCTL_PATH macro, monitoring the board's pty for the
  // given number of cycles.
  std::vector<std::string> args = {MT_BMSCTL_PATH, "--port", board.SlavePath(), "monitor", "--count", count};
  std::printf("bmsctl monitor, %d cycles of 1000 ms at %u baud (about %d s)...\n", cycles, kBaud, cycles);
  std::fflush(stdout);
  // The clock starts before the fork, so the wall time includes starting the child.
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's output goes to /dev/null. Exit code 126 means a redirect failed, and 127 means
    // execv returned. _exit skips the parent's atexit handlers and buffered output.
    if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 blocks until the child ends and fills `usage` with that child's own user and system
  // time.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
    std::fprintf(stderr, "cannot run %s\n", MT_BMSCTL_PATH);
    return 1;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  // A run that did not exit normally with code 0 is reported with its raw wait status and counts
  // as failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bmsctl monitor failed (status %d)\n", status);
    return 1;
  }
  std::printf("  cpu     %.3f s (user %.3f s, system %.3f s)\n", cpu, Seconds(usage.ru_utime),
              Seconds(usage.ru_stime));
  std::printf("  wall    %.3f s\n", wall);
  // The goal is 1 % of a core, so the last figure equals the percentage. For example, 0.3 s CPU
  // over 60 s gives 0.0050, 0.50 % and 0.50 of the goal.
  std::printf("  ratio   %.4f of one core (%.2f %%; goal < 1 %%: %.2f of the goal)\n", cpu / wall, 100.0 * cpu / wall,
              (100.0 * cpu / wall) / 1.0);
  return 0;
}

}  // namespace

constexpr const char* kUsage = R"(usage: poll_cycle_bench [CYCLES]      wall time of a single-board polling cycle against
                                      its floor at 9600 baud, over a pty and over TCP
                                      (default 20 cycles each)
       poll_cycle_bench --cpu [CYCLES] CPU share of `bmsctl monitor` (the board on a pty at
                                      9600 baud) over CYCLES
                                      cycles a second apart (default 60: a minute)
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage, {"--cpu"}, true); code >= 0) return code;
  if (argc >= 2 && std::strcmp(argv[1], "--cpu") == 0) {
    const int cycles = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 60;
    return CpuRatio(cycles);
  }
  // The cycle count defaults to 20 and is raised to at least 1.
  const int cycles = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 20;
  mt::sim::PtySimulator pty(PacedBoard());
  // The pty run comes first, and a failure there skips the TCP run. The pty board is stopped
  // before the TCP board starts.
  if (const int failed = WallRatio(pty, "a pty", cycles); failed != 0) return failed;
  pty.Stop();
  mt::sim::TcpSimulator tcp(PacedBoard());
  return WallRatio(tcp, "TCP (tcp://127.0.0.1)", cycles);
}
