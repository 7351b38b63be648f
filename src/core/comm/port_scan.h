#pragma once
// The port scan: the serial devices this machine has, in natural order
// (ttyACM0, ttyS0, ttyS1, ttyUSB0, ttyUSB2, ttyUSB10), which of them open, and
// for those that do not, the reason a Linux user can act on.
#include <string>
#include <vector>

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

// Every serial device found under `devDir` (default /dev), each tried once
// with an exclusive open and closed again at once.
std::vector<PortInfo> ScanPorts(const std::string& devDir = "/dev");
// Only the ones that opened, in order.
std::vector<PortInfo> OpenablePorts(const std::vector<PortInfo>& all);
// Natural order of device names: text parts compared as text, digit runs as numbers.
bool NaturalLess(const std::string& a, const std::string& b);
// What to tell the user about a port that did not open, in the language given.
std::string PortProblemText(const PortInfo& port, Language lang);

}  // namespace mt
