// One polling round over a bank of 16 packs against the simulated bus
// paced at 9600 baud on a pty.
//
//   bank_round_bench [ROUNDS]   wall time of a round over 16 packs (default 5
//                               rounds) against the sum of the 16 packs'
//                               single-board floors (each: the polling cycle's
//                               100 ms sleep, the 20 ms Delay before each of its
//                               three requests, the two 30 ms Delays between
//                               them, and its bytes' wire time), printed as a
//                               ratio; and against the round's own floor (the
//                               same without the sleeps the round does not make)
#include "bench_help.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bank/bank_round.h"
#include "core/comm/board_job.h"
#include "sim/pty_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBaud = 9600;
constexpr double kBitsPerByte = 10.0;
constexpr int kPacks = 16;
constexpr double kGoal = 1.05;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

constexpr const char* kUsage = R"(usage: bank_round_bench [ROUNDS]   wall time of a polling round over 16 packs at
                                    9600 baud against the sum of their single-board
                                    floors (default 5 rounds)
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage, {}, true); code >= 0) return code;
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
  mt::sim::SimOptions options;
  options.bus = kPacks;
  options.baud = kBaud;
  mt::sim::PtySimulator board(options);
  std::string error;
  if (!board.Start(&error)) {
    std::fprintf(stderr, "cannot start the simulated bank: %s\n", error.c_str());
    return 1;
  }
  // Every pack's bytes on the wire: three requests of 8 bytes and their replies.
  size_t bytes = 0;
  {
    std::lock_guard lock(board.Bus().Mutex());
    for (const auto& b : board.Bus().Boards()) {
      bytes += 3 * 8 + (b.pack.BasicInfo().size() + 8) + (b.pack.CellVoltages().size() + 8) + (b.pack.HardwareText().size() + 8);
    }
  }
  const double wireMs = static_cast<double>(bytes) * kBitsPerByte * 1000.0 / kBaud;
  const double singleFloorsMs = kPacks * (100 + 3 * 20 + 2 * 30) + wireMs;
  const double roundFloorMs = kPacks * (3 * 20 + 2 * 30) + wireMs;

  mt::LinkSettings link;
  link.portIndex = 0;
  link.portName = board.PortText();
  link.baudRate = kBaud;
  std::vector<int> addresses;
  for (int a = 0; a < kPacks; ++a) addresses.push_back(a);
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    std::vector<mt::BankReading> readings;
    const auto start = Clock::now();
    const mt::BankResult r = mt::RunBankRound(mt::SessionFor(mt::BoardJobKind::kPolling, link), addresses, readings);
    times.push_back(Ms(Clock::now() - start));
    const bool all = r.Done() && readings.size() == addresses.size() &&
                     std::all_of(readings.begin(), readings.end(), [](const auto& x) { return x.answered; });
    if (!all) {
      std::fprintf(stderr, "round %d did not read every pack\n", i + 1);
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("polling round over %d packs at %u baud over a pty, %d rounds\n", kPacks, kBaud, rounds);
  std::printf("  floor   %.1f ms: the sum of %d single-board floors (sleeps and Delays 220 ms each, wire %.1f ms for %zu bytes)\n",
              singleFloorsMs, kPacks, wireMs, bytes);
  std::printf("  wall    median %.1f ms, best %.1f ms, worst %.1f ms\n", median, times.front(), times.back());
  std::printf("  ratio   %.3f (median wall / floor; goal <= %.2f: %.2f of the goal)\n", median / singleFloorsMs, kGoal,
              median / singleFloorsMs / kGoal);
  std::printf("  own     %.3f of the round's own floor %.1f ms (Delays 120 ms a pack and the wire; no sleeps)\n",
              median / roundFloorMs, roundFloorMs);
  return 0;
}
