// Wall time of a full parameter read and a full write against the simulated
// board paced at 9600 baud, as a ratio to the floor: the pauses the protocol
// mandates plus the bytes' time on the wire.
#include "bench_help.h"
#include "parameter_floors.h"
#include <chrono>
#include <cstdio>

#include "core/comm/serial_port.h"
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
  mt::SerialPort port;
  if (!port.Open(board.SlavePath(), 9600, mt::kOneStopBit)) return 1;
  int status = 0;
  for (int run = 0; run < 2; ++run) {
    mt::ParameterSet set;
    mt::ParameterOutcome outcome{};
    const double readMs = TimeMs([&] { outcome = mt::ReadParameters(port, 0, mt::kAfeOz3717, set); });
    if (outcome != mt::ParameterOutcome::kDone) status = 1;
    const double readFloor = ReadFloor(set);
    const double writeMs = TimeMs([&] { outcome = mt::WriteParameters(port, 0, mt::kAfeOz3717, set); });
    if (outcome != mt::ParameterOutcome::kDone) status = 1;
    const double writeFloor = WriteFloor(set);
    std::printf("run %d  read : %8.1f ms  floor %8.1f ms  ratio %.3f\n", run + 1, readMs, readFloor, readMs / readFloor);
    std::printf("run %d  write: %8.1f ms  floor %8.1f ms  ratio %.3f\n", run + 1, writeMs, writeFloor,
                writeMs / writeFloor);
  }
  port.Close();
  board.Stop();
  return status;
}
