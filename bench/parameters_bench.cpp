// Wall time of a full parameter read and a full write against the simulated
// board paced at 9600 baud, as a ratio to the floor: the pauses the protocol
// mandates plus the bytes' time on the wire. Both run as the app and bmsctl
// run them: the core's job entry points, through the board-job runner
// (the port opened and closed by each job).
#include "bench_help.h"
#include "parameter_floors.h"
#include <chrono>
#include <cstdio>

#include "core/comm/board_job.h"
#include "core/parameters/parameter_ops.h"
#include "sim/parameter_module.h"
#include "sim/pty_simulator.h"

namespace {

using mt::bench::ReadFloor;
using mt::bench::WriteFloor;

template <typename F>
double TimeMs(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

constexpr const char* kUsage = R"(usage: parameters_bench
A full parameter read and a full write against the simulated board paced at
9600 baud, each printed as a ratio of wall time to the floor (the mandated
pauses plus the bytes' time on the wire).
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage); code >= 0) return code;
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
  const mt::SessionSettings readSession = mt::SessionFor(mt::BoardJobKind::kParameterRead, link);
  const mt::SessionSettings writeSession = mt::SessionFor(mt::BoardJobKind::kParameterWrite, link);
  int status = 0;
  for (int run = 0; run < 2; ++run) {
    mt::ParameterSet set;
    mt::ParameterResult result;
    const double readMs = TimeMs([&] { result = mt::RunParameterRead(readSession, 0, mt::kAfeOz3717, set); });
    if (!result.Done()) status = 1;
    const double readFloor = ReadFloor(set);
    const double writeMs = TimeMs([&] { result = mt::RunParameterWrite(writeSession, 0, mt::kAfeOz3717, set); });
    if (!result.Done()) status = 1;
    const double writeFloor = WriteFloor(set);
    std::printf("run %d  read : %8.1f ms  floor %8.1f ms  ratio %.3f\n", run + 1, readMs, readFloor, readMs / readFloor);
    std::printf("run %d  write: %8.1f ms  floor %8.1f ms  ratio %.3f\n", run + 1, writeMs, writeFloor,
                writeMs / writeFloor);
  }
  board.Stop();
  return status;
}
