/*
 * Implements the port session. Open waits in 20 ms steps for the process-wide busy flag, then
 * parses the port text, builds the transport and opens it. Each failure after the flag is taken
 * goes through Close, so the flag is freed again. Close shuts the transport and frees the flag
 * only when this session took it. A closed session hands out one shared line on which every call
 * fails, and TryPort opens a session that closes when the function returns.
 */
#include "core/comm/port_session.h"

#include "core/comm/delay.h"
#include "core/comm/port_address.h"
#include "core/comm/port_busy.h"

namespace mt {
namespace {

// What a closed session hands out: every call fails at once.
class NoLine : public Transport {
 public:
  bool Open(uint32_t, int) override { return false; }
  bool Close() override { return false; }
  bool IsOpen() const override { return false; }
  OpenError LastOpenError() const override { return OpenError::kNotFound; }
  bool Write(const uint8_t*, size_t) override { return false; }
  size_t ReadFor(uint8_t*, size_t, int) override { return 0; }
  bool Drain() override { return false; }
  bool SetLineFormat(uint32_t, int) override { return false; }
  void SetParity(char) override {}
};

// One static instance serves every closed session; it holds no state.
NoLine& ClosedLine() {
  static NoLine line;
  return line;
}

}  // namespace

PortSession::PortSession() = default;
PortSession::~PortSession() { Close(); }

SessionOpen PortSession::Open(const LinkSettings& link, int waitLimitMs, const CancelToken* cancel,
                              StopBitsChoice stopBits) {
  // A reopen first drops any line and flag left from the last Open and clears the last failure.
  Close();
  openFailure_ = OpenError::kNone;
  openErrno_ = 0;
  const int64_t start = TickMs();
  while (!TryMarkPortBusy()) {
    if (IsCancelled(cancel)) return SessionOpen::kCancelled;
    // With waitLimitMs 0 this holds on the first busy try, so the polling tick never waits.
    if (TickMs() - start >= waitLimitMs) return SessionOpen::kOccupied;
    Delay(20);
  }
  holdsFlag_ = true;
  // The loop checks the token only while the flag is busy, so a session that took the flag at once
  // checks here, freeing the flag again on cancel.
  if (IsCancelled(cancel)) {
    Close();
    return SessionOpen::kCancelled;
  }
  PortAddress address;
  const PortTextError textError = ParsePortText(link.portName, address);
  if (textError != PortTextError::kNone) {
    // Empty text reports as not found; other bad text as kBadPortText, which the scan's message
    // turns back into the parse error.
    openFailure_ = textError == PortTextError::kEmpty ? OpenError::kNotFound : OpenError::kBadPortText;
    Close();
    return SessionOpen::kOpenFailed;
  }
  transport_ = MakeTransport(address);
  // Only kConfigured uses the settings' stop bits; the default kOne opens with one stop bit
  // whatever they say.
  const int code = stopBits == StopBitsChoice::kConfigured ? link.StopBitsCode() : kOneStopBit;
  if (!transport_->Open(link.baudRate, code)) {
    openFailure_ = transport_->LastOpenError();
    openErrno_ = transport_->LastErrno();
    Close();
    return SessionOpen::kOpenFailed;
  }
  return SessionOpen::kOpen;
}

void PortSession::Close() {
  if (transport_) transport_->Close();
  transport_.reset();
  if (holdsFlag_) {
    holdsFlag_ = false;
    ReleasePort();
  }
}

// Both views come from the same transport object, cast to the interface each caller needs.
SerialLink& PortSession::Link() { return transport_ ? static_cast<SerialLink&>(*transport_) : ClosedLine(); }
LineControl& PortSession::Line() { return transport_ ? static_cast<LineControl&>(*transport_) : ClosedLine(); }

PortTry TryPort(const LinkSettings& link, int waitLimitMs, const CancelToken* cancel) {
  PortSession session;
  PortTry result;
  result.open = session.Open(link, waitLimitMs, cancel, StopBitsChoice::kConfigured);
  // The configured format is applied once more after the open; its result is not kept, so the try
  // reports only whether the port opened and why not.
  if (result.open == SessionOpen::kOpen) (void)session.Line().SetLineFormat(link.baudRate, link.StopBitsCode());
  result.failure = session.OpenFailure();
  return result;
}

}  // namespace mt
