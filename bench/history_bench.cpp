// Reading a history log of 500 records from the simulated board paced at
// 9600 baud: wall time against the floor (the request pauses and the wire
// time of every request and reply), printed as a ratio. Goal: within 1.05.
// The read runs as the history page and bmsctl run it: the core's job entry
// point, through the board-job runner.
#include "bench_help.h"
#include "history_floor.h"
#include <chrono>
#include <cstdio>

#include "core/comm/board_job.h"
#include "core/maintenance/history_log.h"
#include "sim/pty_simulator.h"

constexpr const char* kUsage = R"(usage: history_bench
Reads a history log of 500 records from the simulated board paced at 9600
baud and prints the wall time against the floor (pauses plus wire time) as a
ratio; the goal is 1.05 or less. Takes about a minute.
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage); code >= 0) return code;
  constexpr int kRecords = 500;
  constexpr uint32_t kBaud = 9600;
  mt::sim::SimOptions options;
  options.maintenance.historyRecords = kRecords;
  options.baud = kBaud;
  mt::sim::PtySimulator board(options);
  std::string error;
  if (!board.Start(&error)) {
    std::fprintf(stderr, "history_bench: %s\n", error.c_str());
    return 1;
  }
  mt::LinkSettings link;
  link.portIndex = 0;
  link.portName = board.SlavePath();
  link.baudRate = kBaud;
  int received = 0;
  mt::HistoryCallbacks callbacks;
  callbacks.record = [&received](mt::HistoryRecord, uint16_t) { ++received; };
  const auto start = std::chrono::steady_clock::now();
  const mt::HistoryReadResult result =
      mt::ReadBoardHistory(mt::SessionFor(mt::BoardJobKind::kHistoryRead, link), 0, callbacks);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  board.Stop();
  if (result.outcome == mt::HistoryOutcome::kPortError) {
    std::fprintf(stderr, "history_bench: cannot open %s\n", board.SlavePath().c_str());
    return 1;
  }

  const double floor = mt::bench::HistoryReadFloorSeconds(kRecords, kBaud);
  std::printf("history read: status %d, %d records, wall %.3f s, floor %.3f s, ratio %.4f (goal <= 1.05)\n",
              mt::HistoryStatusCode(result, kRecords), received, wall, floor, wall / floor);
  return result.Done() && received == kRecords ? 0 : 1;
}
