#pragma once
// A real SerialPort with a tap on its send side: the frames a transaction
// put on the wire, in order.
#include <vector>

#include "core/comm/serial_port.h"

namespace mt::test {

class WireTap : public SerialLink {
 public:
  explicit WireTap(SerialPort& port) : port_(port) {}
  bool Write(const uint8_t* bytes, size_t n) override {
    sent.emplace_back(bytes, bytes + n);
    return port_.Write(bytes, n);
  }
  size_t ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) override {
    return port_.ReadFor(buffer, max, maxWaitMs);
  }
  void DiscardInput() override { port_.DiscardInput(); }
  std::vector<std::vector<uint8_t>> sent;

 private:
  SerialPort& port_;
};

}  // namespace mt::test
