/*
 * Takes the port for a maintenance job by first setting the busy flag, then opening the line;
 * Release closes both.
 */
#include "core/maintenance/maintenance_port.h"

#include "core/comm/delay.h"
#include "core/comm/port_busy.h"

namespace mt {

PortTake MaintenancePort::Take(const LinkSettings& link, int waitLimitMs, bool configuredStopBits) {
  // A port that is still held is closed, and its flag given back, before a new wait begins.
  Release();
  const int64_t start = TickMs();
  while (!TryMarkPortBusy()) {
    // The flag is polled every 20 ms until waitLimitMs has passed.
    if (TickMs() - start > waitLimitMs) return PortTake::kOccupied;
    Delay(20);
  }
  holdsFlag_ = true;
  if (!port_.Open(link.portName, link.baudRate, configuredStopBits ? link.StopBitsCode() : kOneStopBit)) {
    Release();
    return PortTake::kOpenFailed;
  }
  return PortTake::kOpen;
}

void MaintenancePort::Release() {
  port_.Close();
  if (holdsFlag_) {
    holdsFlag_ = false;
    ReleasePort();
  }
}

}  // namespace mt
