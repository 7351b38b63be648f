// Reading a history log of 500 records from the simulated board paced at
// 9600 baud: wall time against the floor (the request pauses and the wire
// time of every request and reply), printed as a ratio. Goal: within 1.05.
#include "bench_help.h"
#include "history_floor.h"
#include <chrono>
#include <cstdio>

#include "core/comm/serial_port.h"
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
  mt::SerialPort port;
  if (!port.Open(board.SlavePath(), kBaud, mt::kOneStopBit)) {
    std::fprintf(stderr, "history_bench: cannot open %s\n", board.SlavePath().c_str());
    return 1;
  }
  int received = 0;
  mt::HistoryCallbacks callbacks;
  callbacks.record = [&received](mt::HistoryRecord, uint16_t) { ++received; };
  const auto start = std::chrono::steady_clock::now();
  const int status = static_cast<int>(mt::ReadHistory(port, 0, callbacks).outcome);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  port.Close();
  board.Stop();

  const double floor = mt::bench::HistoryReadFloorSeconds(kRecords, kBaud);
  std::printf("history read: status %d, %d records, wall %.3f s, floor %.3f s, ratio %.4f (goal <= 1.05)\n", status,
              received, wall, floor, wall / floor);
  return status == static_cast<int>(mt::HistoryReadStatus::kDone) && received == kRecords ? 0 : 1;
}
