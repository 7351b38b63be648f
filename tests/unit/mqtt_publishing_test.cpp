// Publishing to MQTT without a broker: the broker address, topic ids, the
// state object in units, Home Assistant discovery, the bounded queue, the
// reconnect waits, and the publisher driven step by step over a scripted
// connection.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "core/monitoring/address_list.h"
#include "core/mqtt/backoff.h"
#include "core/mqtt/broker_url.h"
#include "core/mqtt/cycle_feed.h"
#include "core/mqtt/ha_discovery.h"
#include "core/mqtt/mqtt_publisher.h"
#include "core/mqtt/pack_reading.h"
#include "core/mqtt/pack_topics.h"
#include "core/mqtt/publish_queue.h"

namespace mt {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

TEST(BrokerUrl, ParsesOrNamesTheFault) {
  struct Case {
    const char* name;
    const char* text;
    BrokerUrlResult result;
    // Only read for the rows that parse.
    bool tls = false;
    const char* user = "";
    const char* host = "";
    int port = 0;
    const char* prefix = "";
  };
  const Case cases[] = {
      {"host only", "mqtt://broker", BrokerUrlResult::kOk, false, "", "broker", 1883, "morvanetools"},
      {"everything", "mqtt://meter@10.0.0.5:1884/site/bank1", BrokerUrlResult::kOk, false, "meter", "10.0.0.5", 1884,
       "site/bank1"},
      {"tls default port", "mqtts://broker.example", BrokerUrlResult::kOk, true, "", "broker.example", 8883,
       "morvanetools"},
      {"trailing slash", "mqtt://broker/", BrokerUrlResult::kOk, false, "", "broker", 1883, "morvanetools"},
      {"ipv6 literal", "mqtt://[::1]:1885/p", BrokerUrlResult::kOk, false, "", "::1", 1885, "p"},
      {"no scheme", "broker:1883", BrokerUrlResult::kBadScheme},
      {"other scheme", "tcp://broker", BrokerUrlResult::kBadScheme},
      {"password given", "mqtt://meter:secret@broker", BrokerUrlResult::kPasswordInUrl},
      {"no host", "mqtt://:1883", BrokerUrlResult::kNoHost},
      {"user, no host", "mqtt://meter@", BrokerUrlResult::kNoHost},
      {"port zero", "mqtt://broker:0", BrokerUrlResult::kBadPort},
      {"port too big", "mqtt://broker:65536", BrokerUrlResult::kBadPort},
      {"port not a number", "mqtt://broker:x1", BrokerUrlResult::kBadPort},
      {"empty port", "mqtt://broker:", BrokerUrlResult::kBadPort},
      {"wildcard in prefix", "mqtt://broker/site/+", BrokerUrlResult::kBadPrefix},
      {"empty level in prefix", "mqtt://broker/site//bank", BrokerUrlResult::kBadPrefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrokerUrl url;
    ASSERT_EQ(ParseBrokerUrl(c.text, url), c.result);
    if (c.result != BrokerUrlResult::kOk) continue;
    EXPECT_EQ(url.tls, c.tls);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.prefix, c.prefix);
  }
  BrokerUrl url;
  ASSERT_EQ(ParseBrokerUrl("mqtts://meter@[::1]/x", url), BrokerUrlResult::kOk);
  EXPECT_EQ(BrokerLabel(url), "mqtts://meter@[::1]:8883/x");
}

TEST(PackIds, StableAndSafeAsTopicLevels) {
  struct Case {
    const char* name;
    std::string id;
    const char* expected;
  };
  const Case cases[] = {
      {"hardware text", SinglePackId("", "MORVANE-BMS-16S100A-V2", 0, false), "morvane_bms_16s100a_v2_a0"},
      {"override", SinglePackId("garage", "MORVANE-BMS", 3, false), "garage"},
      {"override, several boards", SinglePackId("garage", "MORVANE-BMS", 3, true), "garage_a3"},
      {"no hardware text", SinglePackId("", "", 5, false), "pack_a5"},
      {"wildcards and spaces", SinglePackId("", " BMS #1 / +x ", 1, false), "bms_1_x_a1"},
      {"bus pack", BusPackId("bus_ttyUSB0", 4), "bus_ttyusb0_p4"},
      {"client", ClientIdFor("Shed PC", "/dev/ttyUSB0"), "bmsctl_shed_pc_ttyusb0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.id, c.expected);
    EXPECT_TRUE(IsTopicLevel(c.id));
  }
}

TEST(AddressList, ParsesRangesAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::vector<int> expected;  // empty: refused
  };
  const Case cases[] = {
      {"3", {3}},
      {"0-3", {0, 1, 2, 3}},
      {"0,2,5-7", {0, 2, 5, 6, 7}},
      {"15,0", {15, 0}},
      {"", {}},
      {"16", {}},
      {"3-1", {}},
      {"1,1", {}},
      {"0-2,2", {}},
      {"1,", {}},
      {"a", {}},
      {"-1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> addresses = {99};
    EXPECT_EQ(ParseAddressList(c.text, addresses), !c.expected.empty());
    if (!c.expected.empty()) {
      EXPECT_EQ(addresses, c.expected);
    }
  }
}

// A 32-cell board at the edges of its values.
PackStatus EdgePack() {
  PackStatus s;
  s.cellCount = 32;
  for (size_t i = 0; i < 32; ++i) s.cellVoltage[i] = static_cast<uint16_t>(3300 + i);
  s.cellVoltage[7] = 2999;
  s.ntcCount = 2;
  s.ntcTemperature = {2981, 2631};
  s.totalVoltage = 10562;    // 105.62 V
  s.current = 0xFF9C;        // -1.00 A
  s.remainingCapacity = 7500;
  s.nominalCapacity = 10000;
  s.rsoc = 75;
  s.cycleCount = 123;
  s.protectionStatus = 0x0481;  // bits 0, 7, 10
  s.alarmStatus = 0x8002;       // bit 1, and bit 15 that has no name
  s.ambientTemperature = 2731;
  s.pcbTemperature = 2741;
  s.balanceStatus = 0x80000001;
  s.fetStatus = 0x02;
  const std::string hw = "BMS-32S";
  s.hardwareVersionLength = static_cast<uint8_t>(hw.size());
  std::copy(hw.begin(), hw.end(), s.hardwareVersion.begin());
  return s;
}

TEST(PackState, SingleBoardInUnits) {
  const json j = json::parse(StateJson(ReadingFromStatus(EdgePack()), "2024-05-01T14:03:07+02:00"));
  EXPECT_DOUBLE_EQ(j["voltage"], 105.62);
  EXPECT_DOUBLE_EQ(j["current"], -1.0);
  EXPECT_EQ(j["soc"], 75);
  EXPECT_DOUBLE_EQ(j["remaining_capacity"], 75.0);
  EXPECT_DOUBLE_EQ(j["full_capacity"], 100.0);
  EXPECT_EQ(j["cycles"], 123);
  ASSERT_EQ(j["cells"].size(), 32u);
  EXPECT_DOUBLE_EQ(j["cells"][0], 3.3);
  EXPECT_DOUBLE_EQ(j["cell_min"], 2.999);
  EXPECT_DOUBLE_EQ(j["cell_max"], 3.331);
  EXPECT_DOUBLE_EQ(j["cell_delta"], 0.332);
  EXPECT_EQ(j["temperatures"], json::parse("[25.0, -10.0]"));
  EXPECT_DOUBLE_EQ(j["ambient_temperature"], 0.0);
  EXPECT_DOUBLE_EQ(j["pcb_temperature"], 1.0);
  EXPECT_EQ(j["charge_fet"], false);
  EXPECT_EQ(j["discharge_fet"], true);
  EXPECT_EQ(j["balancing"], json::parse("[1, 32]"));
  // The pack page's English labels, as printed there.
  EXPECT_EQ(j["protections"], json::parse(R"(["CELL OVP", "DSG UTP", "SHORT CIRCUIT"])"));
  EXPECT_EQ(j["alarms"], json::parse(R"(["Alarm_Cell_OV"])"));
  EXPECT_EQ(j["protection"], true);
  EXPECT_EQ(j["time"], "2024-05-01T14:03:07+02:00");
  EXPECT_FALSE(j.contains("temperature_min"));
  EXPECT_FALSE(j.contains("protection_code"));
}

TEST(PackState, BusEntriesCarryWhatTheirReplyHolds) {
  LegacyPackEntry legacy;
  legacy.bytes[1] = 0x04;  // charge MOSFET by bit 2
  legacy.bytes[2] = 60;
  legacy.bytes[4] = 3;
  auto word = [&](size_t k, uint16_t v) {
    legacy.bytes[6 + 2 * k] = static_cast<uint8_t>(v >> 8);
    legacy.bytes[7 + 2 * k] = static_cast<uint8_t>(v);
  };
  word(0, 5300);
  word(1, 0xFF38);
  word(9, 2981);
  word(10, 2931);
  word(11, 3350);
  word(12, 3310);
  const json l = json::parse(StateJson(ReadingFromLegacy(legacy), "t"));
  EXPECT_DOUBLE_EQ(l["voltage"], 53.0);
  EXPECT_DOUBLE_EQ(l["current"], -2.0);
  EXPECT_EQ(l["charge_fet"], true);
  EXPECT_EQ(l["discharge_fet"], false);
  EXPECT_DOUBLE_EQ(l["cell_delta"], 0.04);
  EXPECT_DOUBLE_EQ(l["temperature_max"], 25.0);
  EXPECT_DOUBLE_EQ(l["temperature_min"], 20.0);
  EXPECT_FALSE(l.contains("cells")) << "the old reply has no cell list";
  EXPECT_FALSE(l.contains("temperatures"));

  ParallelSummary summary;
  auto& w = summary.packs[2];
  w[0] = 10;
  for (size_t i = 1; i <= 16; ++i) w[i] = 3300;
  w[17] = 3300;
  w[18] = 3300;
  w[19] = 3300;
  w[20] = 0xFFFF;
  w[21] = 0xFF38;  // -2.00 A
  w[28] = 98;
  w[29] = 0x0010;
  const PackReading p = ReadingFromParallel(summary, 2);
  const json pj = json::parse(StateJson(p, "t"));
  EXPECT_DOUBLE_EQ(pj["current"], -2.0);
  EXPECT_EQ(pj["cells"].size(), 10u);
  EXPECT_EQ(pj["soh"], 98);
  EXPECT_EQ(pj["protection_code"], 16);
  EXPECT_EQ(pj["protection"], true);
  EXPECT_FALSE(pj.contains("charge_fet")) << "the summary's MOSFET word has no named bits";
  EXPECT_FALSE(pj.contains("protections"));
}

TopicLayout Layout() { return {"morvanetools", "homeassistant", "bmsctl_host_ttyusb0"}; }

std::map<std::string, json> ConfigsByObject(const std::vector<MqttMessage>& messages) {
  std::map<std::string, json> out;
  for (const auto& m : messages) {
    EXPECT_TRUE(m.retain) << m.topic;
    EXPECT_EQ(m.qos, 1) << m.topic;
    const size_t end = m.topic.rfind("/config");
    const size_t start = m.topic.rfind('/', end - 1) + 1;
    out[m.topic.substr(start, end - start)] = json::parse(m.payload);
  }
  return out;
}

TEST(Discovery, OneEntityPerReportedValue) {
  const PackDevice device{"bms_32s_a0", "Pack BMS-32S (address 0)", "BMS-32S"};
  const auto single = ConfigsByObject(DiscoveryMessages(Layout(), device, ReadingFromStatus(EdgePack()), kLangEnglish));
  EXPECT_EQ(single.size(), 15u + 32u + 2u);
  EXPECT_EQ(single.at("cell_32")["value_template"], "{{ value_json.cells[31] }}");
  EXPECT_EQ(single.at("cell_32")["name"], "Cell 32");
  EXPECT_EQ(single.at("temperature_2")["device_class"], "temperature");
  EXPECT_EQ(single.at("temperature_2")["unit_of_measurement"], "°C");
  EXPECT_EQ(single.at("cycles")["state_class"], "total_increasing");
  EXPECT_EQ(single.at("protection")["device_class"], "problem");
  EXPECT_EQ(single.at("voltage")["device"]["model"], "BMS-32S");
  std::set<std::string> uniqueIds;
  for (const auto& [object, config] : single) uniqueIds.insert(config["unique_id"]);
  EXPECT_EQ(uniqueIds.size(), single.size());

  ParallelSummary summary;
  summary.packs[0][0] = 10;
  const auto parallel = ConfigsByObject(DiscoveryMessages(Layout(), device, ReadingFromParallel(summary, 0), kLangEnglish));
  EXPECT_TRUE(parallel.count("soh"));
  EXPECT_TRUE(parallel.count("temperature_min"));
  EXPECT_TRUE(parallel.count("cell_10"));
  EXPECT_FALSE(parallel.count("cell_11"));
  EXPECT_FALSE(parallel.count("charge_fet"));
  EXPECT_FALSE(parallel.count("temperature_1"));

  const auto chinese = ConfigsByObject(DiscoveryMessages(Layout(), device, ReadingFromStatus(EdgePack()), kLangSimplified));
  EXPECT_EQ(chinese.at("cell_3")["name"], "单体3电压");
}

TEST(PublishQueue, DropsAndCountsTheOldest) {
  PublishQueue q(3);
  for (int i = 1; i <= 5; ++i) q.Push({"t", std::to_string(i)});
  EXPECT_EQ(q.Size(), 3u);
  EXPECT_EQ(q.Dropped(), 2u);
  EXPECT_EQ(q.Pop()->payload, "3");
  q.PushFront({"t", "3"});
  q.Push({"t", "6"});  // full again: "3" gives way
  EXPECT_EQ(q.Dropped(), 3u);
  std::vector<std::string> rest;
  while (auto m = q.Pop()) rest.push_back(m->payload);
  EXPECT_EQ(rest, (std::vector<std::string>{"4", "5", "6"}));
}

TEST(Backoff, DoublesUpToItsLimitAndStartsOverAfterSuccess) {
  Backoff b(500ms, 3000ms);
  std::vector<long> waits;
  for (int i = 0; i < 5; ++i) waits.push_back(static_cast<long>(b.Next().count()));
  EXPECT_EQ(waits, (std::vector<long>{500, 1000, 2000, 3000, 3000}));
  b.Reset();
  EXPECT_EQ(b.Next(), 500ms);
}

// A connection whose broker the test switches on and off.
struct ScriptedClient : MqttClient {
  struct Shared {
    bool brokerUp = false;
    bool holdUnsent = false;  // messages stay unsent (a slow broker)
    int connects = 0;
    int disconnects = 0;
    std::vector<MqttMessage> sent;
  };
  explicit ScriptedClient(std::shared_ptr<Shared> s) : shared(std::move(s)) {}

  MqttStatus Connect() override {
    ++shared->connects;
    state = MqttState::kConnecting;
    return MqttStatus::kOk;
  }
  MqttStatus Publish(const MqttMessage& m) override {
    if (state != MqttState::kConnected) return MqttStatus::kNoConnection;
    shared->sent.push_back(m);
    ++unsent;
    return MqttStatus::kOk;
  }
  MqttStatus Service(int) override {
    if (state == MqttState::kConnecting) state = shared->brokerUp ? MqttState::kConnected : MqttState::kDisconnected;
    if (state == MqttState::kConnected && !shared->brokerUp) state = MqttState::kDisconnected;
    if (state != MqttState::kConnected) unsent = 0;
    if (!shared->holdUnsent) unsent = 0;
    return state == MqttState::kConnected ? MqttStatus::kOk : MqttStatus::kNoConnection;
  }
  MqttState State() const override { return state; }
  size_t Unsent() const override { return unsent; }
  void Disconnect() override {
    ++shared->disconnects;
    state = MqttState::kDisconnected;
  }
  std::string LastError() const override { return "Connection refused"; }

  std::shared_ptr<Shared> shared;
  MqttState state = MqttState::kDisconnected;
  size_t unsent = 0;
};

class PublisherTest : public ::testing::Test {
 protected:
  using Clock = MqttPublisher::Clock;

  void SetUp() override { Make({}); }
  void Make(PublisherSettings settings) {
    settings.layout = Layout();
    shared = std::make_shared<ScriptedClient::Shared>();
    publisher = std::make_unique<MqttPublisher>(std::make_unique<ScriptedClient>(shared), settings);
  }
  void Steps(int n, std::chrono::milliseconds each = 100ms) {
    for (int i = 0; i < n; ++i) {
      publisher->Step(now, 0);
      now += each;
    }
  }
  void Publish(const std::string& id, int cells = 4) {
    PackStatus s = EdgePack();
    s.cellCount = static_cast<uint8_t>(cells);
    publisher->PublishReading({id, "Pack " + id, "BMS"}, ReadingFromStatus(s), std::to_string(++readings));
  }
  std::vector<std::string> SentTopics(size_t from = 0) const {
    std::vector<std::string> out;
    for (size_t i = from; i < shared->sent.size(); ++i) out.push_back(shared->sent[i].topic + " " + Short(shared->sent[i]));
    return out;
  }
  static std::string Short(const MqttMessage& m) {
    if (m.topic.ends_with("/config")) return "config";
    if (m.topic.ends_with("/state")) return json::parse(m.payload)["time"];
    return m.payload;
  }
  size_t Count(const std::string& suffix, size_t from = 0) const {
    size_t n = 0;
    for (size_t i = from; i < shared->sent.size(); ++i) n += shared->sent[i].topic.ends_with(suffix);
    return n;
  }

  std::shared_ptr<ScriptedClient::Shared> shared;
  std::unique_ptr<MqttPublisher> publisher;
  Clock::time_point now{};
  int readings = 0;
};

TEST_F(PublisherTest, AnnouncesBeforeTheFirstState) {
  shared->brokerUp = true;
  Publish("p1");
  Steps(3);
  const auto sent = SentTopics();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent.front(), "morvanetools/bmsctl_host_ttyusb0/availability online");
  const size_t configs = Count("/config");
  EXPECT_EQ(configs, 15u + 4u + 2u);
  EXPECT_EQ(sent[1 + configs], "morvanetools/p1/availability online");
  EXPECT_EQ(sent[2 + configs], "morvanetools/p1/state 1");
  EXPECT_EQ(sent.size(), 3 + configs);
  EXPECT_EQ(publisher->Status().published, 1u);
}

TEST_F(PublisherTest, BrokerAwayQueuesBoundedAndRetriesWithBackoff) {
  PublisherSettings settings;
  settings.queueLimit = 3;
  Make(settings);
  for (int i = 0; i < 5; ++i) Publish("p1");
  std::vector<int> connectsAt;
  for (int t = 0; t < 80; ++t) {  // 8 s in steps of 100 ms
    const int before = shared->connects;
    Steps(1);
    if (shared->connects != before) connectsAt.push_back(t);
  }
  // Attempts at 0, then after 0.5, 1, 2 and 4 s.
  EXPECT_EQ(connectsAt, (std::vector<int>{0, 5, 15, 35, 75}));
  auto status = publisher->Status();
  EXPECT_EQ(status.state, MqttState::kDisconnected);
  EXPECT_EQ(status.queued, 3u);
  EXPECT_EQ(status.dropped, 2u);
  EXPECT_EQ(status.lastError, "Connection refused");
  EXPECT_TRUE(shared->sent.empty());

  shared->brokerUp = true;
  Steps(90);  // the next attempt comes 8 s after the last
  status = publisher->Status();
  EXPECT_EQ(status.state, MqttState::kConnected);
  EXPECT_EQ(status.queued, 0u);
  EXPECT_EQ(status.published, 3u);
  // The three newest states, in order.
  std::vector<std::string> states;
  for (const auto& m : shared->sent) {
    if (m.topic.ends_with("/state")) states.push_back(Short(m));
  }
  EXPECT_EQ(states, (std::vector<std::string>{"3", "4", "5"}));
}

TEST_F(PublisherTest, ReconnectionAnnouncesEveryPackAgain) {
  shared->brokerUp = true;
  Publish("p1");
  Publish("p2");
  Steps(3);
  const size_t firstConfigs = Count("/config");
  shared->brokerUp = false;
  Steps(2);
  Publish("p1");
  EXPECT_EQ(publisher->Status().state, MqttState::kDisconnected);
  shared->brokerUp = true;
  const size_t mark = shared->sent.size();
  Steps(10);
  EXPECT_EQ(Count("/config", mark), firstConfigs);
  EXPECT_EQ(Count("/availability", mark), 3u) << "this tool and both packs";
  EXPECT_EQ(Count("/state", mark), 1u);
  EXPECT_EQ(publisher->Status().connections, 2u);
}

TEST_F(PublisherTest, ShapeChangeAnnouncesAgainAndUnavailableGoesOffline) {
  shared->brokerUp = true;
  Publish("p1", 4);
  Steps(3);
  size_t mark = shared->sent.size();
  Publish("p1", 4);
  Steps(2);
  EXPECT_EQ(Count("/config", mark), 0u) << "same cells, same probes: nothing to announce";
  mark = shared->sent.size();
  Publish("p1", 5);
  Steps(2);
  EXPECT_EQ(Count("/config", mark), 15u + 5u + 2u);
  mark = shared->sent.size();
  publisher->MarkUnavailable("p1");
  publisher->MarkUnavailable("p1");
  Steps(2);
  EXPECT_EQ(SentTopics(mark), (std::vector<std::string>{"morvanetools/p1/availability offline"}));
  Publish("p1", 5);
  Steps(2);
  EXPECT_EQ(SentTopics(mark + 1),
            (std::vector<std::string>{"morvanetools/p1/availability online", "morvanetools/p1/state 4"}));
}

TEST_F(PublisherTest, SlowBrokerHoldsAtMostTheInFlightLimit) {
  PublisherSettings settings;
  settings.inFlightLimit = 5;
  settings.discovery = false;
  Make(settings);
  shared->brokerUp = true;
  shared->holdUnsent = true;
  for (int i = 0; i < 20; ++i) Publish("p1");
  Steps(5);
  EXPECT_EQ(shared->sent.size(), 5u);
  EXPECT_EQ(publisher->Status().queued, 20u + 2u - 5u);
  shared->holdUnsent = false;
  Steps(10);
  EXPECT_EQ(publisher->Status().queued, 0u);
  EXPECT_EQ(Count("/state"), 20u);
}

TEST_F(PublisherTest, FinishSendsWhatWaitsThenSaysOffline) {
  shared->brokerUp = true;
  Publish("p1");
  Steps(3);
  Publish("p1");
  Publish("p2");
  const size_t mark = shared->sent.size();
  publisher->Finish(Clock::now() + 2s);
  const auto sent = SentTopics(mark);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(Count("/state", mark), 2u);
  const std::vector<std::string> tail(sent.end() - 3, sent.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"morvanetools/p1/availability offline",
                                            "morvanetools/p2/availability offline",
                                            "morvanetools/bmsctl_host_ttyusb0/availability offline"}));
  EXPECT_EQ(shared->disconnects, 1);
}

TEST_F(PublisherTest, FinishWithTheBrokerAwayReturnsAtOnce) {
  Publish("p1");
  Steps(1);
  const int connects = shared->connects;
  publisher->Finish(Clock::now() + 10s);
  EXPECT_EQ(shared->connects, connects) << "no new attempt for the goodbye";
  EXPECT_EQ(shared->disconnects, 0);
  EXPECT_TRUE(shared->sent.empty());
  EXPECT_EQ(publisher->Status().queued, 1u) << "told in the summary as not sent";
}

TEST(CycleFeed, EveryPackOfTheBusAndThoseThatWentAway) {
  auto shared = std::make_shared<ScriptedClient::Shared>();
  shared->brokerUp = true;
  PublisherSettings settings;
  settings.layout = Layout();
  settings.discovery = false;
  MqttPublisher publisher(std::make_unique<ScriptedClient>(shared), settings);
  PackNaming naming;
  naming.busBase = "bus_ttyUSB0";
  naming.busLabel = "/dev/ttyUSB0";
  CycleFeed feed(publisher, naming);
  PollRecords records;
  records.parallel.header[30] = 0x0005;  // packs 1 and 3
  auto step = [&] {
    for (int i = 0; i < 3; ++i) publisher.Step(MqttPublisher::Clock::time_point{} + std::chrono::seconds(i), 0);
  };
  feed.AfterCycle(records, PollOutcome::kDone, 17, 0);
  step();
  records.parallel.header[30] = 0x0001;  // pack 3 gone
  feed.AfterCycle(records, PollOutcome::kDone, 17, 1);
  step();
  feed.AfterCycle(records, PollOutcome::kFailed, 17, 2);  // the bus stopped answering
  step();
  std::vector<std::string> got;
  for (const auto& m : shared->sent) {
    if (m.topic.ends_with("/availability")) got.push_back(m.topic + " " + m.payload);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "morvanetools/bmsctl_host_ttyusb0/availability online",
                     "morvanetools/bus_ttyusb0_p1/availability online",
                     "morvanetools/bus_ttyusb0_p3/availability online",
                     "morvanetools/bus_ttyusb0_p3/availability offline",
                     "morvanetools/bus_ttyusb0_p1/availability offline",
                 }));
  const auto packs = PacksOfCycle(records, PollOutcome::kDone, 17, naming);
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0].device.name, "/dev/ttyUSB0 pack 1");
}

}  // namespace
}  // namespace mt
