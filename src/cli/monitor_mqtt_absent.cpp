#include "cli/monitor_mqtt.h"

// bmsctl monitor in a build without an MQTT library (Windows): one option,
// --mqtt, whose help and whose use say that publishing is not built in.
#include <CLI/CLI.hpp>

#include "core/mqtt/cycle_feed.h"

namespace mt::cli {

void AddMqttOptions(CLI::App& monitor, MqttOptions& o) {
  monitor.add_option("--mqtt", o.url, "MQTT publishing: not in this build (no MQTT library for this system)");
}

MonitorMqtt::MonitorMqtt() = default;
MonitorMqtt::~MonitorMqtt() = default;

bool MonitorMqtt::Start(const MqttOptions& o, const CliContext& ctx, const LinkSettings&, bool) {
  if (o.url.empty()) return true;
  PrintError(ctx.Text("mqtt.not_built"));
  return false;
}

void MonitorMqtt::AfterCycle(const PollRecords&, PollOutcome, int, const CliContext&) {}
void MonitorMqtt::Stop(const CliContext&) {}
void MonitorMqtt::ReportStatus(const CliContext&) {}

}  // namespace mt::cli
