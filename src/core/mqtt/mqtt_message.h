#pragma once
// One message for the broker.
#include <string>

namespace mt {

struct MqttMessage {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;
};

inline constexpr const char* kPayloadOnline = "online";
inline constexpr const char* kPayloadOffline = "offline";

}  // namespace mt
