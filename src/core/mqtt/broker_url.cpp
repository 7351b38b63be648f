#include "core/mqtt/broker_url.h"

#include <charconv>

namespace mt {

bool IsTopicLevel(std::string_view level) {
  if (level.empty()) return false;
  for (char c : level) {
    if (c == '/' || c == '+' || c == '#' || c == '\0') return false;
  }
  return true;
}

BrokerUrlResult ParseBrokerUrl(std::string_view text, BrokerUrl& out) {
  // Filled here and moved into out only at the end, so every failure leaves out as it was.
  BrokerUrl url;
  if (text.starts_with("mqtt://")) {
    text.remove_prefix(7);
  } else if (text.starts_with("mqtts://")) {
    text.remove_prefix(8);
    url.tls = true;
    // mqtts sets the default port to 8883; an explicit port below still overrides it.
    url.port = kMqttTlsPort;
  } else {
    return BrokerUrlResult::kBadScheme;
  }
  std::string_view authority = text.substr(0, text.find('/'));
  std::string_view path = authority.size() < text.size() ? text.substr(authority.size() + 1) : std::string_view{};

  // The last '@' splits the user from the host; any ':' before it means a password was given,
  // which is refused.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    if (user.find(':') != std::string_view::npos) return BrokerUrlResult::kPasswordInUrl;
    url.user = std::string(user);
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {  // IPv6 literal
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return BrokerUrlResult::kNoHost;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      // Only ':port' may follow the closing bracket: "[::1]x" is no host and "[::1]:" a bad port.
      if (rest[0] != ':') return BrokerUrlResult::kNoHost;
      port = rest.substr(1);
      if (port.empty()) return BrokerUrlResult::kBadPort;
    }
  } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return BrokerUrlResult::kBadPort;
  }
  if (host.empty()) return BrokerUrlResult::kNoHost;
  url.host = std::string(host);
  if (!port.empty()) {
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars must consume the whole text, so "80a" and "+80" fail, as do 0 and 65536.
    if (ec != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535) {
      return BrokerUrlResult::kBadPort;
    }
    url.port = value;
  }
  while (path.ends_with('/')) path.remove_suffix(1);
  if (!path.empty()) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const size_t slash = rest.find('/');
      if (!IsTopicLevel(rest.substr(0, slash))) return BrokerUrlResult::kBadPrefix;
      rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    url.prefix = std::string(path);
  }
  out = std::move(url);
  return BrokerUrlResult::kOk;
}

std::string BrokerLabel(const BrokerUrl& url) {
  std::string label = url.tls ? "mqtts://" : "mqtt://";
  if (!url.user.empty()) label += url.user + "@";
  // Only an IPv6 host contains ':', so it gets its brackets back; the port is always printed,
  // default or not.
  label += url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  label += ":" + std::to_string(url.port) + "/" + url.prefix;
  return label;
}

}  // namespace mt
