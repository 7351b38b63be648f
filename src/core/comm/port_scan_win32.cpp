#include "core/comm/port_scan.h"

// The port scan on Windows: the COM ports the system lists under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, named as Device Manager names them
// ("USB-SERIAL CH340 (COM5)") where SetupAPI knows the device.
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <map>

#include "core/comm/port_session.h"
#include "core/files/native_path.h"

namespace mt {
namespace {

// The device class of serial and parallel ports ("Ports (COM & LPT)"):
// {4D36E978-E325-11CE-BFC1-08002BE10318}.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

std::string Narrow(const std::wstring& wide) { return Utf8FromWide(wide); }

// A REG_SZ value's text, without the terminator the registry may or may not hold.
std::wstring StringValue(const BYTE* data, DWORD bytes) {
  std::wstring text(reinterpret_cast<const wchar_t*>(data), bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// The COM names under SERIALCOMM ("COM1", "COM5", ...).
std::vector<std::string> RegistryPorts() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    DWORD nameLength = static_cast<DWORD>(std::size(valueName));
    BYTE data[512];
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    const LONG r = ::RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, data, &dataBytes);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || type != REG_SZ) continue;
    const std::string port = Narrow(StringValue(data, dataBytes));
    if (!port.empty()) names.push_back(port);
  }
  ::RegCloseKey(key);
  return names;
}

// COM name -> friendly name, for the port devices SetupAPI knows.
std::map<std::string, std::string> FriendlyNames() {
  std::map<std::string, std::string> names;
  const HDEVINFO devices = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    BYTE data[512];
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, &type, data, &dataBytes) == ERROR_SUCCESS &&
                       type == REG_SZ;
    ::RegCloseKey(key);
    if (!named) continue;
    const std::string port = Narrow(StringValue(data, dataBytes));
    BYTE friendly[1024];
    DWORD friendlyBytes = 0;
    if (::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, &type, friendly, sizeof friendly,
                                            &friendlyBytes) &&
        type == REG_SZ) {
      names[port] = Narrow(StringValue(friendly, friendlyBytes));
    }
  }
  ::SetupDiDestroyDeviceInfoList(devices);
  return names;
}

}  // namespace

std::vector<PortInfo> ScanPorts(const std::string&, int probeWaitMs) {
  std::vector<std::string> names = RegistryPorts();
  std::sort(names.begin(), names.end(), NaturalLess);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  const std::map<std::string, std::string> friendly = FriendlyNames();
  std::vector<PortInfo> ports;
  for (const auto& name : names) {
    PortInfo info;
    info.path = name;
    if (const auto f = friendly.find(name); f != friendly.end()) info.description = f->second;
    // Each probe takes the port through a session, waiting its turn while a
    // job of this tool (a polling cycle) holds the line.
    LinkSettings link;
    link.portIndex = 0;
    link.portName = name;
    PortSession probe;
    const SessionOpen open = probe.Open(link, probeWaitMs);
    info.openable = open == SessionOpen::kOpen;
    info.reason = open == SessionOpen::kOpen       ? OpenError::kNone
                  : open == SessionOpen::kOccupied ? OpenError::kInUseHere
                                                   : probe.OpenFailure();
    probe.Close();
    ports.push_back(std::move(info));
  }
  return ports;
}

// Windows has no group that a user must join to reach the ports.
std::string PortAccessAdvice(const std::vector<PortInfo>&, Language) { return {}; }

}  // namespace mt
