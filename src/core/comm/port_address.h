#pragma once
// The port text names the line, and picks its transport:
//
//   /dev/ttyUSB0, /dev/serial/by-id/..., any path  a serial device
//   tcp://192.168.1.50:4001, tcp://[fe80::1]:4001   a serial-to-Ethernet converter
//   sim:, sim:NAME                                  the simulated board in this program
//
// Parsing is pure (tested as a table); MakeTransport builds the line it
// names. A new kind of line (COM5 on Windows) is one more row here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/comm/transport.h"
#include "core/text/language.h"

namespace mt {

enum class PortKind { kSerialDevice, kTcp, kInMemory };

enum class PortTextError {
  kNone,
  kEmpty,          // nothing given
  kTcpNoHost,      // tcp://:4001, tcp://[]:4001
  kTcpNoPort,      // tcp://host, tcp://host:
  kTcpBadPort,     // tcp://host:http, tcp://host:70000, tcp://host:0
  kTcpBadHost,     // tcp://[::1:4001 (unclosed bracket), a path after the port
  kUnknownScheme,  // udp://..., anything else with "://"
};

struct PortAddress {
  PortKind kind = PortKind::kSerialDevice;
  std::string path;   // kSerialDevice: the device path
  std::string host;   // kTcp: name or address, IPv6 without its brackets
  uint16_t port = 0;  // kTcp
  std::string name;   // kInMemory: the line's name ("" for sim:)
};

inline constexpr std::string_view kTcpScheme = "tcp://";
inline constexpr std::string_view kSimScheme = "sim:";

PortTextError ParsePortText(std::string_view text, PortAddress& out);
// The transport for a parsed address, closed.
std::unique_ptr<Transport> MakeTransport(const PortAddress& address);
// What is wrong with the text, in the language given ({text} filled in).
std::string PortTextProblem(PortTextError error, std::string_view text, Language lang);
// Whether the text names a serial device (the kind the port scan lists).
bool IsDevicePortText(std::string_view text);

}  // namespace mt
