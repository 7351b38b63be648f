#pragma once
// The port scan: the serial devices this machine has, in natural order
// (ttyACM0, ttyS0, ttyS1, ttyUSB0, ttyUSB2, ttyUSB10; on Windows COM3, COM5,
// COM12), which of them open, and for those that do not, the reason the user
// can act on. The scan itself is the system's (port_scan_posix.cpp,
// port_scan_win32.cpp); the order and the texts are shared.
#include <string>
#include <vector>

#include "core/comm/open_error.h"
#include "core/comm/serial_port.h"
#include "core/text/language.h"

namespace mt {

struct PortInfo {
  std::string path;         // /dev/ttyUSB0; on Windows COM5
  std::string stableName;   // /dev/serial/by-id/... (or by-path), empty when none (always on Windows)
  std::string description;  // USB manufacturer and product; on Windows the device's friendly name
                            // ("USB-SERIAL CH340 (COM5)"); empty when none
  bool openable = false;
  OpenError reason = OpenError::kNone;  // why it did not open
  std::string ownerGroup;   // group owning the device node (for the permission hint)
};

// How long a probe waits for a job of this tool to free the line.
inline constexpr int kScanProbeWaitMs = 2000;

// Every serial device found under `devDir` (default /dev; on Windows the COM
// ports the registry lists, and devDir is not used), each tried once through
// a port session (exclusive open, closed again at once; a job of this tool
// that holds the line is waited for at most probeWaitMs).
std::vector<PortInfo> ScanPorts(const std::string& devDir = "/dev", int probeWaitMs = kScanProbeWaitMs);
// Only the ones that opened, in order.
std::vector<PortInfo> OpenablePorts(const std::vector<PortInfo>& all);
// Natural order of device names: text parts compared as text, digit runs as numbers.
bool NaturalLess(const std::string& a, const std::string& b);
// What to tell the user about a port that did not open, in the language given.
std::string PortProblemText(const PortInfo& port, Language lang);
// One line on whether this user may open serial ports at all (on Linux the
// ports' group and this user's standing in it), empty where the system has
// nothing to say (Windows).
std::string PortAccessAdvice(const std::vector<PortInfo>& ports, Language lang);

}  // namespace mt
