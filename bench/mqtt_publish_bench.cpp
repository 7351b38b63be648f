// What publishing to MQTT costs the polling, against Debian's mosquitto on
// loopback and the simulated board paced at 9600 baud.
//
//   mqtt_publish_bench           all three measurements below
//   mqtt_publish_bench --cpu     CPU per published pack reading (polling thread
//                                and publishing thread together), plus the
//                                publishing thread's idle CPU per second
//   mqtt_publish_bench --ratio   a single board's polling cycle against its
//                                floor, without and with publishing
//   mqtt_publish_bench --bus     16 packs polled in turn: every pack published
//                                once per round, each round against the sum of
//                                its cycles' floors
#include "bench_help.h"
#include "process_usage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/port_busy.h"
#include "core/monitoring/poll_cycle.h"
#include "core/mqtt/cycle_feed.h"
#include "core/mqtt/mosquitto_client.h"
#include "core/mqtt/mqtt_publisher.h"
#include "sim/pty_simulator.h"
#include "support/broker_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using mt::bench::ProcessCpuSeconds;
using mt::bench::ThreadCpuSeconds;
constexpr uint32_t kBaud = 9600;
// Each byte takes ten bits on the wire, one start, eight data and one stop, so at 9600 baud a byte
// costs about 1.04 ms.
constexpr double kBitsPerByte = 10.0;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The feed is built on a reference to the publisher. Because `feed` is declared after `publisher`,
// it is destroyed first, while the publisher it refers to still exists.
struct Publishing {
  std::unique_ptr<mt::MqttPublisher> publisher;
  std::unique_ptr<mt::CycleFeed> feed;
};

// This builds a client with an offline last will, wraps it in a publisher, and attaches a feed
// whose pack naming depends on severalAddresses. It then starts the publisher and polls its state
// every 10 ms for up to 5 s. It returns false, with the reason on stderr, if the client cannot be
// made or the connection never comes up.
bool StartPublishing(Publishing& p, int port, bool severalAddresses) {
  mt::PublisherSettings settings;
  settings.layout = {"morvanetools", "homeassistant", "bmsctl_bench"};
  mt::MqttConnectSettings connect;
  connect.host = "127.0.0.1";
  connect.port = port;
  connect.clientId = settings.layout.clientId;
  // The will goes on the client's availability topic, so the broker publishes the offline payload
  // if the connection is lost.
  connect.willTopic = settings.layout.ClientAvailabilityTopic();
  connect.willPayload = mt::kPayloadOffline;
  std::string error;
  auto client = mt::MakeMosquittoClient(connect, error);
  if (!client) {
    std::fprintf(stderr, "cannot make the MQTT client: %s\n", error.c_str());
    return false;
  }
  p.publisher = std::make_unique<mt::MqttPublisher>(std::move(client), settings);
  mt::PackNaming naming;
  naming.busBase = "bench";
  naming.busLabel = "bench";
  naming.severalAddresses = severalAddresses;
  p.feed = std::make_unique<mt::CycleFeed>(*p.publisher, naming);
  p.publisher->Start();
  const auto until = Clock::now() + 5s;
  while (p.publisher->Status().state != mt::MqttState::kConnected && Clock::now() < until) std::this_thread::sleep_for(10ms);
  // The state is checked again because the wait loop also exits on its 5 s deadline.
  if (p.publisher->Status().state != mt::MqttState::kConnected) {
    std::fprintf(stderr, "the publisher did not connect: %s\n", p.publisher->Status().lastError.c_str());
    return false;
  }
  return true;
}

bool Started(mt::sim::PtySimulator& board) {
  std::string error;
  if (board.Start(&error)) return true;
  std::fprintf(stderr, "cannot start the simulated board: %s\n", error.c_str());
  return false;
}

// A single-board cycle's floor: the 100 ms sleep, a 20 ms Delay before each
// of the three requests, two 30 ms Delays, every byte's time on the wire.
double FloorMs(mt::sim::PtySimulator& board, uint8_t address) {
  // The bus mutex is held while the pack's reply payloads are read.
  std::lock_guard lock(board.Bus().Mutex());
  const auto& pack = board.Bus().Board(address)->pack;
  // Three 8-byte requests, plus each reply's payload and 8 bytes. For example, payloads totalling
  // 100 bytes give 24 + 124 = 148 bytes, or about 154.2 ms at 9600 baud, which makes a floor of
  // 374.2 ms.
  const size_t bytes = 3 * 8 + (pack.BasicInfo().size() + 8) + (pack.CellVoltages().size() + 8) +
                       (pack.HardwareText().size() + 8);
  return 100 + 3 * 20 + 2 * 30 + static_cast<double>(bytes) * kBitsPerByte * 1000.0 / kBaud;
}

// The request targets the board's pty slave path at 9600 baud with the given address. Every other
// field keeps its default.
mt::PollRequest RequestFor(const mt::sim::PtySimulator& board, uint8_t address) {
  mt::PollRequest request;
  request.link.portIndex = 0;
  request.link.portName = board.SlavePath();
  request.link.baudRate = kBaud;
  request.address = address;
  return request;
}

// The reading is taken once, and the same records are published 2000 times. This isolates the
// publishing cost from the serial I/O.
int Cpu(mt::test::Broker& broker) {
  mt::PollRecords records;
  {
    // One real reading to publish; the board is gone before the measuring starts.
    mt::sim::PtySimulator board({});
    if (!Started(board)) return 1;
    // The benchmark stops with 1 if the board cannot start or the single cycle does not complete.
    if (!mt::PollOnce(RequestFor(board, 0), records).Done()) return 1;
  }
  Publishing p;
  if (!StartPublishing(p, broker.Port(), false)) return 1;
  // Idle: the publishing thread keeping its connection.
  const double idleStart = ProcessCpuSeconds();
  std::this_thread::sleep_for(3s);
  // The whole process's CPU over 3 s of idling, turned into a rate per second.
  const double idlePerSecond = (ProcessCpuSeconds() - idleStart) / 3.0;
  // A burst of readings, each published: the polling side's share on this
  // thread, the whole process (both threads) over the burst.
  constexpr int kReadings = 2000;
  const double processStart = ProcessCpuSeconds();
  const double threadStart = ThreadCpuSeconds();
  for (int i = 0; i < kReadings; ++i) {
    // Each call gets a distinct value in its last argument, from 1700000000 + 0 up to 1700000000 +
    // 1999.
    p.feed->AfterCycle(records, mt::PollOutcome::kDone, 0, 1700000000 + i);
    if (i % 200 == 199) std::this_thread::sleep_for(20ms);  // at most 200 waiting: nothing dropped
  }
  // Only the CPU this thread spent in AfterCycle, that is, the polling side's share.
  const double pollSide = ThreadCpuSeconds() - threadStart;
  const auto until = Clock::now() + 10s;
  while ((p.publisher->Status().queued > 0) && Clock::now() < until) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  // The idle cost of the extra 50 ms sleep is subtracted. For example, 0.2 ms CPU per second of
  // idle removes 0.01 ms.
  const double total = ProcessCpuSeconds() - processStart - idlePerSecond * 0.05;
  const auto status = p.publisher->Status();
  p.publisher->Stop();
  std::printf("CPU of publishing one 16-cell pack reading (%d readings, broker on loopback)\n", kReadings);
  std::printf("  polling thread     %.1f us per reading\n", pollSide / kReadings * 1e6);
  std::printf("  both threads       %.1f us per reading (%llu published, %llu dropped)\n", total / kReadings * 1e6,
              static_cast<unsigned long long>(status.published), static_cast<unsigned long long>(status.dropped));
  std::printf("  idle connection    %.2f ms CPU per second\n", idlePerSecond * 1e3);
  // The cost of one reading plus one second of idle connection gives the cost per pack at one
  // cycle a second. For example, 40 µs + 0.20 ms = 0.24 ms.
  std::printf("  per cycle per pack %.3f ms at one cycle a second (goal < 1 ms)\n",
              total / kReadings * 1e3 + idlePerSecond * 1e3);
  return 0;
}

// Median cycle time over `cycles` against the floor, with or without publishing.
double MedianRatio(mt::sim::PtySimulator& board, Publishing* p, int cycles) {
  // The floor is computed once, for address 0, and every cycle is compared against it.
  const double floor = FloorMs(board, 0);
  std::vector<double> times;
  mt::PollRecords records;
  for (int i = 0; i < cycles; ++i) {
    const auto start = Clock::now();
    const mt::PollOutcome outcome = mt::PollOnce(RequestFor(board, 0), records).outcome;
    // When publishing, AfterCycle falls inside the timed span, so its cost shows in the ratio.
    if (p) p->feed->AfterCycle(records, outcome, 0, 1700000000 + i);
    times.push_back(Ms(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  // The element at size/2 of the sorted times. For 20 cycles that is index 10, the upper of the
  // two middle values.
  return times[times.size() / 2] / floor;
}

int Ratio(mt::test::Broker& broker, int cycles) {
  mt::sim::SimOptions options;
  options.baud = kBaud;
  mt::sim::PtySimulator board(options);
  if (!Started(board)) return 1;
  // The first run happens before publishing starts, so nothing is connected to the broker while it
  // is timed.
  const double without = MedianRatio(board, nullptr, cycles);
  Publishing p;
  if (!StartPublishing(p, broker.Port(), false)) return 1;
  const double with = MedianRatio(board, &p, cycles);
  p.publisher->Stop();
  std::printf("single-board polling cycle at %u baud, %d cycles each, median wall / floor\n", kBaud, cycles);
  std::printf("  without publishing %.4f\n", without);
  // The relative change between the two ratios. For example, 1.0100 without and 1.0150 with prints
  // +0.50 %.
  std::printf("  with publishing    %.4f (%+.2f %%; goal within 1 %%)\n", with, 100.0 * (with - without) / without);
  return 0;
}

int Bus(mt::test::Broker& broker, int rounds) {
  constexpr int kPacks = 16;
  mt::sim::SimOptions options;
  options.baud = kBaud;
  // The simulated bus holds 16 packs, addressed 0 to 15 in the loops below.
  options.bus = kPacks;
  mt::sim::PtySimulator board(options);
  if (!Started(board)) return 1;
  // The subscriber connects before publishing starts, so it sees the state messages from the first
  // round on.
  mt::test::Subscriber sub(broker.Port(), "morvanetools/+/state");
  if (!sub.WaitConnected(5s)) return 1;
  Publishing p;
  if (!StartPublishing(p, broker.Port(), true)) return 1;
  double floorSum = 0;
  // A round's floor is the sum of the 16 single-cycle floors, one per address.
  for (int a = 0; a < kPacks; ++a) floorSum += FloorMs(board, static_cast<uint8_t>(a));
  std::vector<double> ratios;
  mt::PollRecords records;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int a = 0; a < kPacks; ++a) {
      const mt::PollResult result = mt::PollOnce(RequestFor(board, static_cast<uint8_t>(a)), records);
      // The first cycle that does not complete ends the benchmark with 1, printing its read
      // status.
      if (!result.Done()) {
        std::fprintf(stderr, "address %d ended in readStatus %d\n", a, mt::ReadStatusNumber(result.outcome, static_cast<uint8_t>(a)));
        return 1;
      }
      p.feed->AfterCycle(records, result.outcome, a, 1700000000 + r);
    }
    // Each round's wall time is divided by the summed floor, giving one ratio per round.
    ratios.push_back(Ms(Clock::now() - start) / floorSum);
  }
  p.publisher->Stop();
  // The subscriber waits up to 5 s for rounds × 16 messages, for example 48 after 3 rounds.
  sub.WaitFor("", static_cast<size_t>(rounds * kPacks), 5s);
  std::map<std::string, int> perPack;
  for (const auto& m : sub.Messages()) ++perPack[m.topic];
  int once = 0;
  // A topic counts only if it got exactly `rounds` messages. A missing or duplicate message keeps
  // that pack out of `once`, and the exit code becomes 1.
  for (const auto& [topic, n] : perPack) once += n == rounds;
  std::sort(ratios.begin(), ratios.end());
  std::printf("%d packs at %u baud polled in turn, %d rounds, publishing every reading\n", kPacks, kBaud, rounds);
  std::printf("  floor    %.1f ms per round (sum of the %d cycles' floors)\n", floorSum, kPacks);
  std::printf("  ratio    median %.4f, worst %.4f (round wall / floor; goal <= 1.05)\n", ratios[ratios.size() / 2],
              ratios.back());
  std::printf("  packs    %d of %d published once per round (%zu state topics seen)\n", once, kPacks, perPack.size());
  return once == kPacks ? 0 : 1;
}

}  // namespace

constexpr const char* kUsage = R"(usage: mqtt_publish_bench [--cpu | --ratio [CYCLES] | --bus [ROUNDS]]
  What publishing to MQTT costs the polling, with Debian's mosquitto started on
  a free loopback port and the simulated board paced at 9600 baud.
  --cpu            CPU per published pack reading, and the idle connection's CPU
  --ratio [N]      a single board's cycle against its floor, without and with
                   publishing (default 20 cycles each)
  --bus [N]        16 packs polled in turn for N rounds (default 3): every pack
                   published once a round, each round against its floor
  without options: all three
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage, {"--cpu", "--ratio", "--bus"}, true); code >= 0) {
    return code;
  }
  // One broker is started and shared by every mode, including the run of all three.
  mt::test::Broker broker;
  if (!broker.Start()) {
    std::fprintf(stderr, "%s (scripts/setup installs mosquitto)\n", broker.Error().c_str());
    return 1;
  }
  const std::string mode = argc >= 2 ? argv[1] : "";
  // An argument that is missing gives 0, which means the mode's default is used. Values below 1,
  // and text atoi reads as 0, are raised to 1.
  const int n = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 0;
  if (mode == "--cpu") return Cpu(broker);
  if (mode == "--ratio") return Ratio(broker, n ? n : 20);
  if (mode == "--bus") return Bus(broker, n ? n : 3);
  // All three measurements run even if one fails. OR-ing their 0/1 codes gives 1 if any of them
  // failed.
  int rc = Cpu(broker);
  rc |= Ratio(broker, 20);
  rc |= Bus(broker, 3);
  return rc;
}
