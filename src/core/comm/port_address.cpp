#include "core/comm/port_address.h"

#include <cctype>

#include "core/comm/memory_transport.h"
#include "core/comm/serial_port.h"
#include "core/comm/tcp_transport.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt {
namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Splits host from port. A leading bracket takes the host up to ']' so an IPv6 address keeps its
// colons; otherwise the last colon splits. For example "[::1]:4001" gives host "::1" and port
// 4001, "host:" gives kTcpNoPort, and ":4001" gives kTcpNoHost.
PortTextError ParseTcp(std::string_view rest, PortAddress& out) {
  std::string_view host;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return PortTextError::kTcpBadHost;
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    // "[]" or "[]:" reports a missing host, and "[x]" or "[x]:" reports a missing port.
    if (after.empty() || after == ":") return host.empty() ? PortTextError::kTcpNoHost : PortTextError::kTcpNoPort;
    if (after.front() != ':') return PortTextError::kTcpBadHost;
    port = after.substr(1);
  } else {
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return rest.empty() ? PortTextError::kTcpNoHost : PortTextError::kTcpNoPort;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // An IPv6 address needs its brackets: tcp://[::1]:4001.
    if (host.find(':') != std::string_view::npos) return PortTextError::kTcpBadHost;
  }
  if (host.empty()) return PortTextError::kTcpNoHost;
  if (port.empty()) return PortTextError::kTcpNoPort;
  if (port.back() == '/') port.remove_suffix(1);
  if (!AllDigits(port)) {
    return port.find('/') != std::string_view::npos ? PortTextError::kTcpBadHost : PortTextError::kTcpBadPort;
  }
  // The length check keeps stoul in range; zero and values above 65535 are then refused.
  if (port.size() > 5) return PortTextError::kTcpBadPort;
  const unsigned long number = std::stoul(std::string(port));
  if (number == 0 || number > 65535) return PortTextError::kTcpBadPort;
  // Whitespace or a slash anywhere in the host refuses it, whether or not it was bracketed.
  for (char c : host)
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/') return PortTextError::kTcpBadHost;
  out.kind = PortKind::kTcp;
  out.host = std::string(host);
  out.port = static_cast<uint16_t>(number);
  return PortTextError::kNone;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

PortTextError ParsePortText(std::string_view text, PortAddress& out) {
  // The output is reset first, so a failed parse leaves no fields from an earlier address.
  out = PortAddress{};
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return PortTextError::kEmpty;
  if (StartsWithNoCase(text, kTcpScheme)) return ParseTcp(text.substr(kTcpScheme.size()), out);
  if (StartsWithNoCase(text, "tcp:")) return PortTextError::kTcpNoHost;  // tcp:host:port, without the slashes
  if (StartsWithNoCase(text, kSimScheme)) {
    out.kind = PortKind::kInMemory;
    // The scheme matches in any case, but the name keeps its case as typed; "sim:" alone gives the
    // empty name.
    out.name = std::string(text.substr(kSimScheme.size()));
    return PortTextError::kNone;
  }
  if (text.find("://") != std::string_view::npos) return PortTextError::kUnknownScheme;
  out.kind = PortKind::kSerialDevice;
  out.path = std::string(text);
  return PortTextError::kNone;
}

std::unique_ptr<Transport> MakeTransport(const PortAddress& address) {
  switch (address.kind) {
    case PortKind::kSerialDevice: return std::make_unique<SerialPort>(address.path);
    case PortKind::kTcp: return std::make_unique<TcpTransport>(address.host, address.port);
    case PortKind::kInMemory: return std::make_unique<MemoryTransport>(address.name);
  }
  // Reached only with a PortKind value outside the three enumerators.
  return nullptr;
}

std::string PortTextProblem(PortTextError error, std::string_view text, Language lang) {
  const char* key = "port.text.unknown_scheme";
  switch (error) {
    case PortTextError::kNone: return {};
    case PortTextError::kEmpty: key = "port.text.empty"; break;
    case PortTextError::kTcpNoHost: key = "port.text.tcp_no_host"; break;
    case PortTextError::kTcpNoPort: key = "port.text.tcp_no_port"; break;
    case PortTextError::kTcpBadPort: key = "port.text.tcp_bad_port"; break;
    case PortTextError::kTcpBadHost: key = "port.text.tcp_bad_host"; break;
    case PortTextError::kUnknownScheme: key = "port.text.unknown_scheme"; break;
  }
  // The {text} placeholder gets the text exactly as passed, untrimmed.
  return TrFill(key, lang, {{"text", std::string(text)}});
}

bool IsDevicePortText(std::string_view text) {
  PortAddress address;
  return ParsePortText(text, address) == PortTextError::kNone && address.kind == PortKind::kSerialDevice;
}

}  // namespace mt
