#pragma once
// The broker connection over libmosquitto, driven by the publisher's thread
// through mosquitto_loop (no thread of the library's own).
#include <memory>
#include <string>

#include "core/mqtt/mqtt_client.h"

namespace mt {

// A client for `settings`; nullptr with `error` set when the library
// refuses the settings (a CA file it cannot read, no memory).
std::unique_ptr<MqttClient> MakeMosquittoClient(const MqttConnectSettings& settings, std::string& error);

}  // namespace mt
