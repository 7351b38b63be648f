#pragma once
// bmsctl monitor --mqtt: the options, the password, the broker connection
// and the status line; the publishing itself lives in core/mqtt.
#include <cstdint>
#include <memory>
#include <string>

#include "cli/cli_context.h"
#include "core/monitoring/poll_cycle.h"
#include "core/mqtt/mqtt_publisher.h"

namespace CLI {
class App;
}

namespace mt {
class CycleFeed;
}

namespace mt::cli {

struct MqttOptions {
  std::string url;           // --mqtt; empty: no publishing
  std::string caFile;        // --mqtt-ca
  std::string passwordFile;  // --mqtt-password-file
  std::string id;            // --mqtt-id
  std::string haPrefix = "homeassistant";  // --ha-prefix
  bool noDiscovery = false;  // --no-ha-discovery
};

// Adds the --mqtt options to `monitor`.
void AddMqttOptions(CLI::App& monitor, MqttOptions& options);

class MonitorMqtt {
 public:
  MonitorMqtt();
  ~MonitorMqtt();
  // Checks the options, reads the password and starts publishing. False
  // with the reason printed (a usage error: exit code 2).
  bool Start(const MqttOptions& options, const CliContext& ctx, const LinkSettings& link, bool severalAddresses);
  bool Active() const { return publisher_ != nullptr; }
  // After every cycle: publishes what it read, then tells on stderr when
  // the broker connection changed or states were dropped.
  void AfterCycle(const PollRecords& records, PollOutcome outcome, int address, const CliContext& ctx);
  // Says goodbye to the broker (offline, disconnect) and prints a summary
  // when something was not published.
  void Stop(const CliContext& ctx);

 private:
  void ReportStatus(const CliContext& ctx);

  std::string broker_;
  std::unique_ptr<MqttPublisher> publisher_;
  std::unique_ptr<CycleFeed> feed_;
  MqttState shownState_ = MqttState::kConnecting;
  uint64_t shownConnections_ = 0;
  uint64_t shownDropped_ = 0;
  std::string shownError_;
};

}  // namespace mt::cli
