#pragma once
// The port scan: the serial devices this machine has, in natural order
// (ttyACM0, ttyS0, ttyS1, ttyUSB0, ttyUSB2, ttyUSB10), which of them open, and
// for those that do not, the reason a Linux user can act on.
#include <string>
#include <vector>

#include "core/comm/open_error.h"
#include "core/comm/serial_port.h"
#include "core/text/language.h"

namespace mt {

struct PortInfo {
  std::string path;         // /dev/ttyUSB0
  std::string stableName;   // /dev/serial/by-id/... (or by-path), empty when none
  std::string description;  // USB manufacturer and product, empty when none
  bool openable = false;
  OpenError reason = OpenError::kNone;  // why it did not open
  std::string ownerGroup;   // group owning the device node (for the permission hint)
};

// How long a probe waits for a job of this tool to free the line.
inline constexpr int kScanProbeWaitMs = 2000;

// Every serial device found under `devDir` (default /dev), each tried once
// through a port session (exclusive open, closed again at once; a job of
// this tool that holds the line is waited for at most probeWaitMs).
std::vector<PortInfo> ScanPorts(const std::string& devDir = "/dev", int probeWaitMs = kScanProbeWaitMs);
// Only the ones that opened, in order.
std::vector<PortInfo> OpenablePorts(const std::vector<PortInfo>& all);
// Natural order of device names: text parts compared as text, digit runs as numbers.
bool NaturalLess(const std::string& a, const std::string& b);
// What to tell the user about a port that did not open, in the language given.
std::string PortProblemText(const PortInfo& port, Language lang);

}  // namespace mt
