/*
 * Turns the monitor's --mqtt options into a running MQTT publisher and reports the broker
 * connection on stderr. Start validates the URL, id, CA file and password before it builds a
 * mosquitto client, an MqttPublisher that takes the client, and a CycleFeed over that publisher.
 * AfterCycle gives each poll's records to the feed, then ReportStatus compares the publisher's
 * status with what was last printed, so each change is told once. Stop ends the publisher, prints
 * a summary if anything was left unpublished, and releases the feed before the publisher it was
 * built on.
 */
#include "cli/monitor_mqtt.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "core/files/native_path.h"
#include "core/mqtt/broker_url.h"
#include "core/mqtt/cycle_feed.h"
#include "core/mqtt/mosquitto_client.h"
#include "core/mqtt/pack_topics.h"

namespace mt::cli {
namespace {

// Maps a URL parse failure to its message key. kOk never arrives from Start, and any unlisted
// value falls back to the scheme message.
const char* UrlReasonKey(BrokerUrlResult r) {
  switch (r) {
    case BrokerUrlResult::kBadScheme: return "mqtt.url.scheme";
    case BrokerUrlResult::kPasswordInUrl: return "mqtt.url.password";
    case BrokerUrlResult::kNoHost: return "mqtt.url.host";
    case BrokerUrlResult::kBadPort: return "mqtt.url.port";
    case BrokerUrlResult::kBadPrefix: return "mqtt.url.prefix";
    case BrokerUrlResult::kOk: break;
  }
  return "mqtt.url.scheme";
}

// The first line of the password file, without its line end.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& reason) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  // Only the first line is read. An empty file gives an empty password and still succeeds, which
  // then counts as no password.
  std::getline(in, password);
  while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) password.pop_back();
  return true;
}

std::string HostName() {
  char name[256] = {};
  // One byte is held back, so the zero-filled buffer stays terminated even if the name is cut; on
  // failure the client id is built from "host".
  if (gethostname(name, sizeof name - 1) != 0) return "host";
  return name;
}

}  // namespace

void AddMqttOptions(CLI::App& monitor, MqttOptions& o) {
  monitor.add_option("--mqtt", o.url,
                     "publish every reading to an MQTT broker: mqtt://[user@]host[:port][/prefix] or mqtts://...");
  monitor.add_option("--mqtt-ca", o.caFile, "CA certificate to check an mqtts:// broker against");
  monitor.add_option("--mqtt-password-file", o.passwordFile,
                     "file whose first line is the broker password (else the environment variable MQTT_PASSWORD)");
  monitor.add_option("--mqtt-id", o.id, "the pack's id in topics and in Home Assistant (default: from the board)");
  monitor.add_option("--ha-prefix", o.haPrefix, "Home Assistant discovery prefix");
  monitor.add_flag("--no-ha-discovery", o.noDiscovery, "publish states only, no Home Assistant discovery");
}

MonitorMqtt::MonitorMqtt() = default;
MonitorMqtt::~MonitorMqtt() = default;

bool MonitorMqtt::Start(const MqttOptions& o, const CliContext& ctx, const LinkSettings& link, bool severalAddresses) {
  // Without --mqtt nothing is started and publisher_ stays null, so Active is false and AfterCycle
  // and Stop return at once.
  if (o.url.empty()) return true;
  BrokerUrl url;
  if (const BrokerUrlResult r = ParseBrokerUrl(o.url, url); r != BrokerUrlResult::kOk) {
    PrintError(ctx.Text("mqtt.bad_url", {{"url", o.url}, {"reason", ctx.Text(UrlReasonKey(r))}}));
    return false;
  }
  // The id and the discovery prefix each become a single topic level. An empty --mqtt-id passes,
  // but the prefix is always checked.
  if ((!o.id.empty() && !IsTopicLevel(o.id)) || !IsTopicLevel(o.haPrefix)) {
    PrintError(ctx.Text("mqtt.bad_id"));
    return false;
  }
  if (!o.caFile.empty() && !url.tls) {
    PrintError(ctx.Text("mqtt.ca_without_tls"));
    return false;
  }
  MqttConnectSettings connect;
  // The password file takes precedence over MQTT_PASSWORD, and an empty environment variable
  // counts as unset.
  if (!o.passwordFile.empty()) {
    std::string reason;
    if (!ReadPasswordFile(o.passwordFile, connect.password, reason)) {
      PrintError(ctx.Text("mqtt.password_file", {{"file", o.passwordFile}, {"reason", reason}}));
      return false;
    }
  } else if (const char* env = std::getenv("MQTT_PASSWORD"); env && *env) {
    connect.password = env;
  }
  if (!connect.password.empty() && url.user.empty()) {
    PrintError(ctx.Text("mqtt.password_without_user"));
    return false;
  }

  PublisherSettings settings;
  settings.layout.prefix = url.prefix;
  settings.layout.discoveryPrefix = o.haPrefix;
  // The id is derived from the host name and the port name. The same id goes into the connection
  // settings, so topics and session agree.
  settings.layout.clientId = ClientIdFor(HostName(), link.portName);
  settings.lang = ctx.lang;
  settings.discovery = !o.noDiscovery;

  connect.host = url.host;
  connect.port = url.port;
  connect.tls = url.tls;
  connect.caFile = o.caFile;
  connect.user = url.user;
  connect.clientId = settings.layout.clientId;
  // MQTT last will: the broker publishes the offline payload on this availability topic if the
  // connection ends without a clean disconnect.
  connect.willTopic = settings.layout.ClientAvailabilityTopic();
  connect.willPayload = kPayloadOffline;
  std::string error;
  auto client = MakeMosquittoClient(connect, error);
  if (!client) {
    PrintError(ctx.Text("mqtt.client_failed", {{"reason", error}}));
    return false;
  }
  broker_ = BrokerLabel(url);
  // The publisher takes ownership of the client from here on.
  publisher_ = std::make_unique<MqttPublisher>(std::move(client), settings);

  PackNaming naming;
  naming.idOverride = o.id;
  // A leading /dev/ is cut from the port name, so /dev/ttyUSB0 gives bus_ttyUSB0 and COM3 gives
  // bus_COM3.
  naming.busBase = "bus_" + link.portName.substr(link.portName.rfind("/dev/") == 0 ? 5 : 0);
  naming.busLabel = ctx.PortLabel(link);
  naming.severalAddresses = severalAddresses;
  naming.lang = ctx.lang;
  // The feed is built on the publisher, which is why Stop releases the feed first.
  feed_ = std::make_unique<CycleFeed>(*publisher_, naming);
  publisher_->Start();
  return true;
}

void MonitorMqtt::AfterCycle(const PollRecords& records, PollOutcome outcome, int address, const CliContext& ctx) {
  if (!publisher_) return;
  // The cycle is stamped with wall-clock seconds since the epoch.
  feed_->AfterCycle(records, outcome, address, static_cast<std::int64_t>(std::time(nullptr)));
  ReportStatus(ctx);
}

void MonitorMqtt::ReportStatus(const CliContext& ctx) {
  const PublisherStatus s = publisher_->Status();
  // A changed connection count means a new connection or a reconnection, reported once. The shown
  // error is cleared so that a later failure with the same text is reported again.
  if (s.state == MqttState::kConnected && s.connections != shownConnections_) {
    std::fprintf(stderr, "%s\n", ctx.Text("mqtt.connected", {{"broker", broker_}}).c_str());
    shownConnections_ = s.connections;
    shownError_.clear();
  } else if (s.state == MqttState::kDisconnected && !s.lastError.empty() &&
             (shownState_ != MqttState::kDisconnected || s.lastError != shownError_)) {
    // The retry delay is rounded up to whole seconds: 1500 ms shows as 2.
    std::fprintf(stderr, "%s\n",
                 ctx.Text("mqtt.away", {{"broker", broker_},
                                        {"reason", s.lastError},
                                        {"seconds", std::to_string((s.retryIn.count() + 999) / 1000)},
                                        {"queued", std::to_string(s.queued)},
                                        {"dropped", std::to_string(s.dropped)}})
                     .c_str());
    shownError_ = s.lastError;
    shownDropped_ = s.dropped;
  } else if (s.dropped != shownDropped_ && s.state != MqttState::kConnected) {
    // While the broker stays away, say so again once a minute's worth of drops piled up.
    if (s.dropped - shownDropped_ >= 60) {
      // Example: if 10 drops were last shown and 75 have now piled up, 65 is at least 60, so the
      // line prints and the mark moves to 75.
      std::fprintf(stderr, "%s\n", ctx.Text("mqtt.dropped", {{"dropped", std::to_string(s.dropped)}}).c_str());
      shownDropped_ = s.dropped;
    }
  }
  // Connecting is not remembered. After connected, connecting, disconnected the away line still
  // prints, but disconnected, connecting, disconnected with the same error stays quiet.
  if (s.state != MqttState::kConnecting) shownState_ = s.state;
}

void MonitorMqtt::Stop(const CliContext& ctx) {
  if (!publisher_) return;
  publisher_->Stop();
  const PublisherStatus s = publisher_->Status();
  // The summary appears only if something was dropped or is still queued after Stop.
  if (s.dropped > 0 || s.queued > 0) {
    std::fprintf(stderr, "%s\n",
                 ctx.Text("mqtt.summary", {{"published", std::to_string(s.published)},
                                           {"dropped", std::to_string(s.dropped)},
                                           {"queued", std::to_string(s.queued)}})
                     .c_str());
  }
  // The feed goes before the publisher it was built on.
  feed_.reset();
  publisher_.reset();
}

}  // namespace mt::cli
