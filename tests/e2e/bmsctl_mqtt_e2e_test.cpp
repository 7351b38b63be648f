// bmsctl monitor --mqtt against Debian's mosquitto broker on loopback: the
// built program polls the simulated board and publishes; a real MQTT client
// subscribes and checks what arrived. Skipped only when the broker is not
// installed (scripts/setup installs it).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/broker_fixture.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Broker;
using test::ReceivedMessage;
using test::Subscriber;

// The topic prefix the tool publishes under when no other is given; the tests build state and
// availability topics from it.
constexpr const char* kPrefix = "morvanetools";

// Skips only when the broker program cannot be found. The do/while(0) makes the macro act as one
// statement, and GTEST_SKIP returns from the test body.
#define REQUIRE_BROKER()                                                                         \
  do {                                                                                           \
    if (test::MosquittoPath().empty()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup)"; \
  } while (0)

// Parses each non-empty line of --json output as one object, one per monitor cycle; a line that is
// not JSON throws from json::parse and fails the test.
std::vector<json> JsonLines(const std::string& text) {
  std::vector<json> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(json::parse(line));
  }
  return lines;
}

// The topics of one pack from its state topic's neighbours.
std::string PackTopic(const std::string& id, const char* leaf) { return std::string(kPrefix) + "/" + id + "/" + leaf; }

// The one pack id that states arrived for.
std::string StatePackId(const Subscriber& sub) {
  std::set<std::string> ids;
  for (const auto& m : sub.Messages()) {
    // For "<prefix>/<id>/state" the id starts after the prefix and its '/'. Its length drops the
    // prefix, that '/' and the six characters of "/state", hence the 7. For example,
    // "morvanetools/shed/state" (23 chars) gives start 13 and length 23 - 12 - 7 = 4, which is
    // "shed".
    if (m.topic.ends_with("/state")) ids.insert(m.topic.substr(std::string(kPrefix).size() + 1, m.topic.size() - std::string(kPrefix).size() - 7));
  }
  // An empty string when no id or several ids are found, which then fails the comparison with the
  // expected id.
  return ids.size() == 1 ? *ids.begin() : std::string();
}

std::vector<std::string> Payloads(const std::vector<ReceivedMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.payload);
  return out;
}

// The board's raw record converted here, independently of the tool, to the
// state object's units.
void ExpectStateMatchesRecord(const json& state, const json& record) {
  // Volts are the raw value in hundredths: 5320 gives 53.2. The current is cast to int16_t so raw
  // values above 32767 become negative: 65436 gives -100, which is -1.00 A. Capacities are
  // multiplied by 10 and divided by 1000: 10000 gives 100.0.
  EXPECT_DOUBLE_EQ(state["voltage"].get<double>(), record["totalVoltage"].get<int>() / 100.0);
  EXPECT_DOUBLE_EQ(state["current"].get<double>(), static_cast<int16_t>(record["current"].get<uint16_t>()) / 100.0);
  EXPECT_EQ(state["soc"], record["rsoc"]);
  EXPECT_DOUBLE_EQ(state["remaining_capacity"].get<double>(), record["remainingCapacity"].get<int>() * 10 / 1000.0);
  EXPECT_DOUBLE_EQ(state["full_capacity"].get<double>(), record["nominalCapacity"].get<int>() * 10 / 1000.0);
  EXPECT_EQ(state["cycles"], record["cycleCount"]);
  const auto& cells = record["cellVoltage"];
  ASSERT_EQ(state["cells"].size(), cells.size());
  // lo starts above any value a cell can hold and hi at 0, so the first cell sets both.
  int lo = 1 << 20, hi = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_DOUBLE_EQ(state["cells"][i].get<double>(), cells[i].get<int>() / 1000.0) << "cell " << i + 1;
    lo = std::min(lo, cells[i].get<int>());
    hi = std::max(hi, cells[i].get<int>());
  }
  EXPECT_DOUBLE_EQ(state["cell_min"].get<double>(), lo / 1000.0);
  EXPECT_DOUBLE_EQ(state["cell_max"].get<double>(), hi / 1000.0);
  EXPECT_DOUBLE_EQ(state["cell_delta"].get<double>(), (hi - lo) / 1000.0);
  const auto& probes = record["ntcTemperature"];
  ASSERT_EQ(state["temperatures"].size(), probes.size());
  for (size_t i = 0; i < probes.size(); ++i) {
    // Worked example: a probe value of 2981 gives (2981 - 2731) / 10 = 25.0.
    EXPECT_DOUBLE_EQ(state["temperatures"][i].get<double>(), (probes[i].get<int>() - 2731) / 10.0);
  }
  // Bit 0 of fetStatus is the charge FET and bit 1 the discharge FET.
  const int fets = record["fetStatus"];
  EXPECT_EQ(state["charge_fet"], (fets & 1) != 0);
  EXPECT_EQ(state["discharge_fet"], (fets & 2) != 0);
  json balancing = json::array();
  // The balancing list holds the 1-based numbers of the set bits: a balanceStatus of 0b101 gives
  // [1, 3].
  for (int i = 0; i < 32; ++i) {
    if ((record["balanceStatus"].get<uint32_t>() >> i) & 1) balancing.push_back(i + 1);
  }
  EXPECT_EQ(state["balancing"], balancing);
  // Only the count of protections is checked, one per set bit of protectionStatus; for alarms only
  // the type is checked.
  EXPECT_EQ(state["protections"].size(), static_cast<size_t>(__builtin_popcount(record["protectionStatus"].get<unsigned>())));
  EXPECT_TRUE(state["alarms"].is_array());
  ASSERT_TRUE(state["time"].is_string());
  // The time is checked only by length against a local time with seconds and an ±hh:mm offset, 25
  // characters.
  EXPECT_EQ(state["time"].get<std::string>().size(), std::string("2024-05-01T14:03:07+02:00").size()) << state["time"];
}

TEST(BmsctlMqtt, PublishesStatesDiscoveryAndAvailability) {
  REQUIRE_BROKER();
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Error();
  // This subscriber to "#" connects before the tool starts, so it sees every message the run
  // sends, in order.
  Subscriber live(broker.Port(), "#");
  ASSERT_TRUE(live.WaitConnected(5s));
  auto board = test::StartBoard();
  const auto r = test::RunBmsctl({"--port", board->SlavePath(), "--json", "monitor", "--count", "3", "--interval-ms",
                                  "200", "--mqtt", broker.Url()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto cycles = JsonLines(r.out);
  ASSERT_EQ(cycles.size(), 3u) << r.out;
  EXPECT_NE(r.err.find("MQTT: connected to mqtt://127.0.0.1:" + std::to_string(broker.Port()) + "/morvanetools"),
            std::string::npos)
      << r.err;

  ASSERT_TRUE(live.WaitFor("", 1, 5s));
  const std::string id = StatePackId(live);
  // The expected id is the board's hardware name in lower case with '_' for '-', followed by the
  // address suffix. The addresses case further down shows the same pattern for a0 to a2.
  ASSERT_EQ(id, "morvane_bms_16s100a_v2_a0");
  // States: one per cycle, each equal to what the board sent in that cycle.
  const auto states = live.On(PackTopic(id, "state"));
  ASSERT_EQ(states.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i + 1));
    ExpectStateMatchesRecord(json::parse(states[i].payload), cycles[i]["record"]);
  }
  // The pack online while it answers, offline when the tool stops; the
  // tool's own connection the same.
  EXPECT_TRUE(live.WaitForPayload(PackTopic(id, "availability"), "offline", 5s));
  EXPECT_EQ(Payloads(live.On(PackTopic(id, "availability"))), (std::vector<std::string>{"online", "offline"}));
  std::string clientTopic;
  // The tool's own availability topic carries a generated "bmsctl_" id, so it is found by its
  // shape; the last match is kept.
  for (const auto& m : live.Messages()) {
    if (m.topic.starts_with(std::string(kPrefix) + "/bmsctl_") && m.topic.ends_with("/availability")) clientTopic = m.topic;
  }
  ASSERT_FALSE(clientTopic.empty());
  EXPECT_TRUE(live.WaitForPayload(clientTopic, "offline", 5s));
  EXPECT_EQ(Payloads(live.On(clientTopic)), (std::vector<std::string>{"online", "offline"}));

  // Discovery, as a client that comes later sees it: retained configs.
  Subscriber later(broker.Port(), "homeassistant/#");
  ASSERT_TRUE(later.WaitConnected(5s));
  // 15 pack-level entities (voltage, current, power, SOC, two capacities,
  // cycles, lowest, highest and difference of cells, ambient and PCB
  // temperature, two MOSFETs, protection), 16 cells, 4 probes.
  ASSERT_TRUE(later.WaitFor("", 35, 5s)) << later.Messages().size();
  // The short wait gives any message beyond the 35th time to arrive, so the equality also catches
  // extra configs.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(later.Messages().size(), 35u);
  std::map<std::string, json> configs;
  for (const auto& m : later.Messages()) {
    EXPECT_TRUE(m.retained) << m.topic;
    configs[m.topic] = json::parse(m.payload);
  }
  struct Expected {
    std::string topic;
    const char* deviceClass;
    const char* unit;
    const char* stateClass;
  };
  // Only a sample of the 35 configs is checked field by field. Binary sensors carry no unit or
  // state class, and nullptr skips those two checks.
  std::vector<Expected> expected = {
      {"sensor/" + id + "/voltage", "voltage", "V", "measurement"},
      {"sensor/" + id + "/current", "current", "A", "measurement"},
      {"sensor/" + id + "/power", "power", "W", "measurement"},
      {"sensor/" + id + "/soc", "battery", "%", "measurement"},
      {"sensor/" + id + "/cell_delta", "voltage", "V", "measurement"},
      {"binary_sensor/" + id + "/charge_fet", "power", nullptr, nullptr},
      {"binary_sensor/" + id + "/discharge_fet", "power", nullptr, nullptr},
      {"binary_sensor/" + id + "/protection", "problem", nullptr, nullptr},
  };
  for (int c = 1; c <= 16; ++c) expected.push_back({"sensor/" + id + "/cell_" + std::to_string(c), "voltage", "V", "measurement"});
  for (int t = 1; t <= 4; ++t) {
    expected.push_back({"sensor/" + id + "/temperature_" + std::to_string(t), "temperature", "°C", "measurement"});
  }
  // There is no config for a 17th cell or a 5th probe: configs follow the cells and probes the
  // board reports.
  EXPECT_FALSE(configs.count("homeassistant/sensor/" + id + "/cell_17/config"));
  EXPECT_FALSE(configs.count("homeassistant/sensor/" + id + "/temperature_5/config"));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.topic);
    const auto it = configs.find("homeassistant/" + e.topic + "/config");
    ASSERT_NE(it, configs.end());
    const json& c = it->second;
    EXPECT_EQ(c["state_topic"], PackTopic(id, "state"));
    EXPECT_EQ(c["device_class"], e.deviceClass);
    if (e.unit) {
      EXPECT_EQ(c["unit_of_measurement"], e.unit);
    }
    if (e.stateClass) {
      EXPECT_EQ(c["state_class"], e.stateClass);
    }
    EXPECT_TRUE(c["unique_id"].get<std::string>().starts_with(id + "_"));
    EXPECT_EQ(c["device"]["identifiers"], json::array({id}));
    EXPECT_EQ(c["availability_mode"], "all");
    // Each entity lists two availability topics, the tool's own and the pack's, in that order.
    EXPECT_EQ(c["availability"], json::array({{{"topic", clientTopic}}, {{"topic", PackTopic(id, "availability")}}}));
  }
}

// The broker requires user "meter". The password comes from a file or from MQTT_PASSWORD, and the
// file wins when both are given. In no case may it appear in stdout or stderr.
TEST(BmsctlMqtt, PasswordFromFileOrEnvironmentNeverShown) {
  REQUIRE_BROKER();
  const std::string password = "s3cret-Pa55";
  Broker broker;
  Broker::Options options;
  options.user = "meter";
  options.password = password;
  ASSERT_TRUE(broker.Start(options)) << broker.Error();
  Subscriber sub(broker.Port(), "morvanetools/+/state", "meter", password);
  ASSERT_TRUE(sub.WaitConnected(5s));
  auto board = test::StartBoard();
  test::TempDir dir;
  {
    // The files are written and closed inside this block, so their contents are on disk before any
    // run reads them.
    std::ofstream(dir.File("pw")) << password << "\n";
    std::ofstream(dir.File("wrong")) << "not-it\n";
  }
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    test::Environment env;
    bool accepted;
  };
  const Case cases[] = {
      {"password file", {"--mqtt-password-file", dir.File("pw")}, {}, true},
      {"environment", {}, {{"MQTT_PASSWORD", password}}, true},
      {"file before environment", {"--mqtt-password-file", dir.File("pw")}, {{"MQTT_PASSWORD", "not-it"}}, true},
      {"wrong password", {"--mqtt-password-file", dir.File("wrong")}, {}, false},
  };
  size_t statesBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--port", board->SlavePath(), "monitor", "--count", "2", "--interval-ms", "200",
                                     "--mqtt", broker.Url("meter")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = test::RunBmsctl(args, {}, 60, c.env);
    // Polling does not depend on the broker taking us.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find(password), std::string::npos);
    EXPECT_EQ(r.err.find(password), std::string::npos);
    if (c.accepted) {
      // The subscriber lives across all cases, so statesBefore carries the earlier count forward;
      // each accepted run must add its two states.
      EXPECT_TRUE(sub.WaitFor("", statesBefore + 2, 5s)) << r.err;
      EXPECT_NE(r.err.find("MQTT: connected"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("not reachable"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("MQTT: connected"), std::string::npos) << r.err;
    }
    // The wait lets late messages land before the count becomes the baseline for the next case.
    std::this_thread::sleep_for(200ms);
    statesBefore = sub.Messages().size();
  }
}

// Each bad option or environment must exit 2 with empty stdout, before any read. No broker is
// needed, because nothing gets as far as connecting. Neither the password file nor ca.pem is ever
// created.
TEST(BmsctlMqtt, RefusesBadOptionsBeforePolling) {
  auto board = test::StartBoard();
  test::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> mqtt;
    test::Environment env;
    const char* message;
  };
  const Case cases[] = {
      {"password in the address", {"--mqtt", "mqtt://u:pw@127.0.0.1"}, {}, "a password does not go into the address"},
      {"wrong scheme", {"--mqtt", "http://127.0.0.1"}, {}, "must start with mqtt:// or mqtts://"},
      {"bad port", {"--mqtt", "mqtt://127.0.0.1:0"}, {}, "port must be 1 to 65535"},
      {"wildcard prefix", {"--mqtt", "mqtt://127.0.0.1/site/#"}, {}, "topic prefix"},
      {"missing password file", {"--mqtt", "mqtt://u@127.0.0.1", "--mqtt-password-file", dir.File("none")}, {},
       "cannot read the password file"},
      {"password without user", {"--mqtt", "mqtt://127.0.0.1"}, {{"MQTT_PASSWORD", "x"}}, "names no user"},
      {"ca without tls", {"--mqtt", "mqtt://127.0.0.1", "--mqtt-ca", dir.File("ca.pem")}, {}, "mqtts://"},
      {"id with a slash", {"--mqtt", "mqtt://127.0.0.1", "--mqtt-id", "a/b"}, {}, "--mqtt-id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--port", board->SlavePath(), "monitor", "--count", "1"};
    args.insert(args.end(), c.mqtt.begin(), c.mqtt.end());
    const auto r = test::RunBmsctl(args, {}, 30, c.env);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing polled";
  }
}

TEST(BmsctlMqtt, BrokerRestartedMidRunPublishingResumes) {
  REQUIRE_BROKER();
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Error();
  Subscriber sub(broker.Port(), "#");
  ASSERT_TRUE(sub.WaitConnected(5s));
  auto board = test::StartBoard();
  // Fourteen cycles at 500 ms run on another thread while the broker is stopped, after two states
  // have arrived, and started again 1.5 s later.
  auto run = std::async(std::launch::async, [&] {
    return test::RunBmsctl({"--port", board->SlavePath(), "--json", "monitor", "--count", "14", "--interval-ms", "500",
                            "--mqtt", broker.Url(), "--mqtt-id", "shed"});
  });
  const std::string state = PackTopic("shed", "state");
  ASSERT_TRUE(sub.WaitFor(state, 2, 10s));
  broker.Stop();
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(broker.Start()) << broker.Error();
  // Messages from this index on were received after the restart.
  const size_t mark = sub.Messages().size();
  const auto r = run.get();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Polling went on while the broker was away: every cycle ran and read the pack.
  const auto cycles = JsonLines(r.out);
  ASSERT_EQ(cycles.size(), 14u);
  for (const auto& c : cycles) EXPECT_EQ(c["readStatus"], 40) << c;
  EXPECT_NE(r.err.find("not reachable"), std::string::npos) << r.err;
  const std::string connected = "MQTT: connected to";
  const size_t first = r.err.find(connected);
  ASSERT_NE(first, std::string::npos) << r.err;
  // A second "connected to" after the first shows the tool connected again.
  EXPECT_NE(r.err.find(connected, first + 1), std::string::npos) << "connected again\n" << r.err;
  // Publishing resumed: the restarted broker (which kept nothing) got the
  // discovery again, the pack online, and states.
  ASSERT_TRUE(sub.WaitForPayload(PackTopic("shed", "availability"), "offline", 5s));
  size_t configs = 0, states = 0;
  std::vector<std::string> availability;
  const auto all = sub.Messages();
  for (size_t i = mark; i < all.size(); ++i) {
    configs += all[i].topic.ends_with("/config");
    states += all[i].topic == state;
    if (all[i].topic == PackTopic("shed", "availability")) availability.push_back(all[i].payload);
  }
  // All 35 configs arrive again, because the restarted broker kept none of the retained ones.
  EXPECT_EQ(configs, 35u);
  EXPECT_GE(states, 1u);
  EXPECT_EQ(availability, (std::vector<std::string>{"online", "offline"}));
}

TEST(BmsctlMqtt, EveryPackOfTheBusIsItsOwnDevice) {
  REQUIRE_BROKER();
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Error();
  sim::SimOptions options;
  options.bus = 3;
  auto board = test::StartBoard(options);
  struct Case {
    const char* name;
    std::vector<std::string> select;
    std::vector<std::string> ids;
    // The board has three packs, read in three ways. Each pack must become its own device with its
    // own id, two states and availability.
    size_t cells;  // cell sensors announced per pack (0: the reply has no cell list)
  };
  const Case cases[] = {
      {"old all-packs protocol", {"--address", "16", "--mqtt-id", "bank"}, {"bank_p1", "bank_p2", "bank_p3"}, 0},
      {"parallel mode", {"--address", "17", "--mqtt-id", "rack"}, {"rack_p1", "rack_p2", "rack_p3"}, 16},
      {"addresses in turn",
       {"--addresses", "0-2"},
       {"morvane_bms_16s100a_v2_a0", "morvane_bms_16s100a_v2_a1", "morvane_bms_16s100a_v2_a2"},
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subscriber sub(broker.Port(), "#");
    ASSERT_TRUE(sub.WaitConnected(5s));
    std::vector<std::string> args = {"--port", board->SlavePath(), "monitor", "--count", "2", "--interval-ms", "200",
                                     "--mqtt", broker.Url(), "--ha-prefix", std::string("ha_") + c.ids[0]};
    args.insert(args.end(), c.select.begin(), c.select.end());
    const auto r = test::RunBmsctl(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& id : c.ids) {
      SCOPED_TRACE(id);
      EXPECT_TRUE(sub.WaitForPayload(PackTopic(id, "availability"), "offline", 5s));
      const auto states = sub.On(PackTopic(id, "state"));
      ASSERT_EQ(states.size(), 2u) << "one per round";
      const json first = json::parse(states[0].payload);
      EXPECT_GT(first["voltage"].get<double>(), 40.0);
      size_t cellConfigs = 0;
      std::set<std::string> devices;
      for (const auto& m : sub.Messages()) {
        if (!m.topic.ends_with("/config") || m.topic.find("/" + id + "/") == std::string::npos) continue;
        // Counts per-cell configs such as "/cell_3" but not "/cell_m..." or "/cell_d..." topics.
        // The old all-packs reply has no cell list, so that case expects 0.
        cellConfigs += m.topic.find("/cell_") != std::string::npos && m.topic.find("/cell_m") == std::string::npos &&
                       m.topic.find("/cell_d") == std::string::npos;
        // Every config of this pack must name this pack alone as its device.
        devices.insert(json::parse(m.payload)["device"]["identifiers"][0]);
      }
      EXPECT_EQ(cellConfigs, c.cells);
      EXPECT_EQ(devices, (std::set<std::string>{id}));
    }
  }
}

}  // namespace
}  // namespace mt
