#pragma once
// The byte stream under every transaction: a serial port in the tool, or an
// in-memory stand-in in tests. Transactions only need these two calls.
#include <cstddef>
#include <cstdint>

namespace mt {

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
};

}  // namespace mt
