#pragma once
// What every short maintenance job shares: the message it ends with (text,
// title and icon as catalogue keys, so each front end shows them in its own
// way and language), and taking the port for one job: wait for the port-busy
// flag up to the job's limit, take it, open the port, and on every path close
// the port and free the flag again.
#include <cstdint>
#include <string>

#include "core/comm/link_settings.h"
#include "core/comm/serial_port.h"

namespace mt {

enum class MessageIcon { kNone, kInformation, kError, kQuestion };

struct MaintenanceMessage {
  const char* textKey = nullptr;   // nullptr: the job ends without a message
  const char* titleKey = nullptr;  // "title.prompt", "title.error", ...
  MessageIcon icon = MessageIcon::kNone;
  bool success = false;
};

inline MaintenanceMessage PromptMessage(const char* key, bool success) {
  return {key, "title.prompt", MessageIcon::kInformation, success};
}
inline MaintenanceMessage ErrorMessage(const char* key) { return {key, "title.error", MessageIcon::kError, false}; }

// How long each page waits for the port-busy flag before it gives up.
inline constexpr int kCalibrationPortWaitMs = 5000;
inline constexpr int kCommandPortWaitMs = 5000;
inline constexpr int kModbusPortWaitMs = 2000;
inline constexpr int kSettingsPortWaitMs = 3000;
inline constexpr int kHistoryShortPortWaitMs = 3000;
inline constexpr int kHistoryReadPortWaitMs = 5000;

enum class PortTake { kOpen, kOccupied, kOpenFailed };

// One job's hold on the serial line. Take() waits (20 ms steps) while another
// job holds the port-busy flag, at most `waitLimitMs`; then takes the flag and
// opens the port with the link settings (one stop bit unless
// `configuredStopBits`). The destructor closes the port and frees the flag
// when Take() had taken it.
class MaintenancePort {
 public:
  MaintenancePort() = default;
  ~MaintenancePort() { Release(); }
  MaintenancePort(const MaintenancePort&) = delete;
  MaintenancePort& operator=(const MaintenancePort&) = delete;

  PortTake Take(const LinkSettings& link, int waitLimitMs, bool configuredStopBits = false);
  void Release();
  SerialPort& Port() { return port_; }

 private:
  SerialPort port_;
  bool holdsFlag_ = false;
};

}  // namespace mt
