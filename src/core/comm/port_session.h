#pragma once
// A port session: the one way any job owns the line. Open() waits for the
// process-wide port-busy flag (20 ms steps) at most the caller's limit,
// takes it, and opens the transport the link settings' port text names
// (a serial device, tcp://host:port, sim:); the destructor (or Close())
// closes the line and frees the flag, on every path. A session that never
// took the flag never frees it.
//
//   PortSession session;
//   switch (session.Open(link, kCalibrationPortWaitMs, &cancel)) { ... }
//   RunSomething(session.Link(), session.Line(), ...);
#include <cstdint>
#include <memory>
#include <string>

#include "core/comm/cancel_token.h"
#include "core/comm/line_control.h"
#include "core/comm/link_settings.h"
#include "core/comm/open_error.h"
#include "core/comm/serial_link.h"
#include "core/comm/transport.h"

namespace mt {

enum class [[nodiscard]] SessionOpen {
  kOpen,        // flag taken, line open
  kOccupied,    // another job held the port for the whole wait
  kOpenFailed,  // flag was free but the line did not open (see OpenFailure())
  kCancelled,   // the token was cancelled while waiting
};

// Which stop bits the session opens with: most jobs (the polling cycle and
// the short page jobs) use one stop bit whatever the settings say; the
// parameter read and write, the history read and the downloads use the
// configured ones.
enum class StopBitsChoice { kOne, kConfigured };

class PortSession {
 public:
  PortSession();
  ~PortSession();
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  // waitLimitMs 0: take the flag only when it is free now (the polling tick).
  SessionOpen Open(const LinkSettings& link, int waitLimitMs, const CancelToken* cancel = nullptr,
                   StopBitsChoice stopBits = StopBitsChoice::kOne);
  // Closes the line and frees the flag when this session holds it. Idempotent.
  void Close();

  bool IsOpen() const { return transport_ && transport_->IsOpen(); }
  bool HoldsFlag() const { return holdsFlag_; }
  // The open line; a closed session hands out a line on which every call fails.
  SerialLink& Link();
  LineControl& Line();
  // Why the last Open() returned kOpenFailed.
  OpenError OpenFailure() const { return openFailure_; }
  int OpenErrno() const { return openErrno_; }

 private:
  std::unique_ptr<Transport> transport_;
  OpenError openFailure_ = OpenError::kNone;
  int openErrno_ = 0;
  bool holdsFlag_ = false;
};

// One open of a port with its line settings, closed again at once: the
// port-settings dialog's test of a chosen port. Through a session, so it
// waits up to `waitLimitMs` behind a job of this tool (a polling cycle)
// instead of failing on the line the job holds.
struct PortTry {
  SessionOpen open = SessionOpen::kOpenFailed;
  OpenError failure = OpenError::kNone;  // with kOpenFailed: why
};
PortTry TryPort(const LinkSettings& link, int waitLimitMs, const CancelToken* cancel = nullptr);

// The outcome a job reports when its session did not open: every job's
// outcome enum names these three kPortBusy, kPortError and kCancelled.
template <typename Outcome>
constexpr Outcome SessionFailureOutcome(SessionOpen open) {
  switch (open) {
    case SessionOpen::kOccupied: return Outcome::kPortBusy;
    case SessionOpen::kCancelled: return Outcome::kCancelled;
    default: return Outcome::kPortError;
  }
}

}  // namespace mt
