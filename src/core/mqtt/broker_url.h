#pragma once
// The broker address bmsctl monitor publishes to:
//   mqtt://[user@]host[:port][/prefix]   or   mqtts://... (TLS)
// The password never travels in the address: it comes from a file or the
// environment, so it does not show in the process list or a shell history.
#include <string>
#include <string_view>

namespace mt {

inline constexpr const char* kDefaultTopicPrefix = "morvanetools";
inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

struct BrokerUrl {
  bool tls = false;
  std::string user;  // empty: no user name sent
  std::string host;  // without the brackets of an IPv6 literal
  int port = kMqttPort;
  std::string prefix = kDefaultTopicPrefix;  // topic prefix, no leading or trailing '/'
};

enum class [[nodiscard]] BrokerUrlResult {
  kOk,
  kBadScheme,        // neither mqtt:// nor mqtts://
  kPasswordInUrl,    // user:password@ given
  kNoHost,
  kBadPort,          // not 1..65535
  kBadPrefix,        // empty level, or a wildcard (+ #) in the prefix
};

BrokerUrlResult ParseBrokerUrl(std::string_view text, BrokerUrl& out);

// The broker as messages show it: "mqtt://user@host:port/prefix" (never a password).
std::string BrokerLabel(const BrokerUrl& url);

// True when `level` may be used as one topic level we publish under: not
// empty, no '/', '+', '#' or NUL.
bool IsTopicLevel(std::string_view level);

}  // namespace mt
