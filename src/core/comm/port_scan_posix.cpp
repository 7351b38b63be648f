#include "core/comm/port_scan.h"

// The port scan on Linux: the serial device nodes under /dev that have a
// device behind them, labelled from sysfs and /dev/serial.
#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/comm/port_session.h"
#include "core/comm/serial_group.h"

namespace mt {
namespace fs = std::filesystem;
namespace {

// Device name prefixes of serial lines: USB adapters first in practice, then
// on-board and platform UARTs.
constexpr const char* kSerialPrefixes[] = {"ttyUSB", "ttyACM", "ttyS", "ttyAMA", "ttyXRUSB", "ttyCH343USB", "rfcomm"};

bool IsSerialName(const std::string& name) {
  for (const char* prefix : kSerialPrefixes) {
    const std::string p(prefix);
    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
        std::isdigit(static_cast<unsigned char>(name[p.size()])))
      return true;
  }
  return false;
}

// Legacy ttyS nodes exist whether or not a UART stands behind them; keep
// those whose sysfs entry names a real device other than the bare 8250 slots.
bool HasDeviceBehind(const std::string& name) {
  std::error_code ec;
  const fs::path sys = fs::path("/sys/class/tty") / name;
  if (!fs::exists(sys / "device", ec)) return false;
  if (name.rfind("ttyS", 0) == 0) {
    std::ifstream type(sys / "type");
    int value = 0;
    if (type >> value) return value != 0;  // 0 = no UART behind the node
  }
  return true;
}

std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string UsbDescription(const std::string& name) {
  std::error_code ec;
  fs::path dir = fs::canonical(fs::path("/sys/class/tty") / name / "device", ec);
  if (ec) return {};
  for (int depth = 0; depth < 6 && !dir.empty() && dir != dir.root_path(); ++depth) {
    if (fs::exists(dir / "product", ec)) {
      const std::string maker = ReadLine(dir / "manufacturer");
      const std::string product = ReadLine(dir / "product");
      return maker.empty() ? product : maker + " " + product;
    }
    dir = dir.parent_path();
  }
  return {};
}

std::string StableName(const std::string& devPath) {
  std::error_code ec;
  const fs::path target = fs::canonical(devPath, ec);
  if (ec) return {};
  for (const char* dir : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      std::error_code ec2;
      if (fs::canonical(entry.path(), ec2) == target && !ec2) return entry.path().string();
    }
  }
  return {};
}

std::string OwnerGroup(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (const group* g = ::getgrgid(st.st_gid)) return g->gr_name;
  return std::to_string(st.st_gid);
}

}  // namespace

std::vector<PortInfo> ScanPorts(const std::string& devDir, int probeWaitMs) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(devDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (IsSerialName(name) && (devDir != "/dev" || HasDeviceBehind(name))) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<PortInfo> ports;
  for (const auto& name : names) {
    PortInfo info;
    info.path = (fs::path(devDir) / name).string();
    info.stableName = StableName(info.path);
    info.description = UsbDescription(name);
    // Each probe takes the port through a session, waiting its turn while a
    // job of this tool (a polling cycle) holds the line: a probe and a job
    // never make each other fail.
    LinkSettings link;
    link.portIndex = 0;
    link.portName = info.path;
    PortSession probe;
    const SessionOpen open = probe.Open(link, probeWaitMs);
    info.openable = open == SessionOpen::kOpen;
    info.reason = open == SessionOpen::kOpen       ? OpenError::kNone
                  : open == SessionOpen::kOccupied ? OpenError::kInUseHere
                                                   : probe.OpenFailure();
    probe.Close();
    info.ownerGroup = OwnerGroup(info.path);
    ports.push_back(std::move(info));
  }
  return ports;
}

std::string PortAccessAdvice(const std::vector<PortInfo>& ports, Language lang) {
  return SerialGroupText(CheckSerialGroup(ports), lang);
}

}  // namespace mt
