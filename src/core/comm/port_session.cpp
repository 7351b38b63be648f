#include "core/comm/port_session.h"

#include "core/comm/delay.h"
#include "core/comm/port_busy.h"

namespace mt {

SessionOpen PortSession::Open(const LinkSettings& link, int waitLimitMs, const CancelToken* cancel,
                              StopBitsChoice stopBits) {
  Close();
  const int64_t start = TickMs();
  while (!TryMarkPortBusy()) {
    if (IsCancelled(cancel)) return SessionOpen::kCancelled;
    if (TickMs() - start >= waitLimitMs) return SessionOpen::kOccupied;
    Delay(20);
  }
  holdsFlag_ = true;
  if (IsCancelled(cancel)) {
    Close();
    return SessionOpen::kCancelled;
  }
  const int code = stopBits == StopBitsChoice::kConfigured ? link.StopBitsCode() : kOneStopBit;
  if (!port_.Open(link.portName, link.baudRate, code)) {
    Close();
    return SessionOpen::kOpenFailed;
  }
  return SessionOpen::kOpen;
}

void PortSession::Close() {
  port_.Close();
  if (holdsFlag_) {
    holdsFlag_ = false;
    ReleasePort();
  }
}

}  // namespace mt
