#pragma once
// The byte stream under every transaction: a serial port, a network
// converter, the in-process simulated board, or a scripted stand-in in
// tests. Transactions only need these calls.
#include <cstddef>
#include <cstdint>

namespace mt {

// Whether the line went away under a job: the device vanished (an adapter
// pulled out) or the network converter closed the connection. Transactions
// name it instead of "no reply" so the technician knows where to look.
enum class LineLoss : uint8_t { kNone, kDeviceGone, kConnectionDropped };

class SerialLink {
 public:
  virtual ~SerialLink() = default;
  // True only when all n bytes went out.
  virtual bool Write(const uint8_t* bytes, size_t n) = 0;
  // Waits at most maxWaitMs for the first byte, then returns when max bytes
  // arrived or the line stayed quiet for the interval time-out. Returns the
  // count received, 0 on time-out or failure.
  virtual size_t ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) = 0;
  // Throws away whatever arrived and was not read: the tail of a reply that
  // came too late or junk on the line. A request's reply cannot be waiting
  // before the request goes out, so the transactions call this before each
  // request. Lines without a receive buffer of their own need do nothing.
  virtual void DiscardInput() {}
  // The line went away since it was opened (sticky until it is reopened).
  virtual LineLoss Loss() const { return LineLoss::kNone; }
  // After a loss: one attempt to bring the line back, for the last act of a
  // job that must take the board out of its setting mode. Only a line that
  // can come back (a network converter) does; a vanished device does not.
  virtual bool Reconnect() { return false; }
};

}  // namespace mt
