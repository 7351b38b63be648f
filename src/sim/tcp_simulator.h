#pragma once
// Puts the simulated bus behind a TCP listener, as a serial-to-Ethernet
// converter in transparent mode: a job opens tcp://127.0.0.1:PORT. One
// client at a time (a second connection is closed at once, as a converter
// with its one client does); a hang-up fault closes the connection and the
// converter takes the next one, the board keeping its state.
#include <string>

#include "sim/simulator.h"

namespace mt::sim {

class TcpSimulator : public Simulator {
 public:
  // `host` an address to listen on (127.0.0.1 by default), `port` 0 for any free one.
  TcpSimulator(const SimOptions& options, std::string host = "127.0.0.1", uint16_t port = 0)
      : Simulator(options), host_(std::move(host)), port_(port) {}
  ~TcpSimulator() override;

  // The port it listens on (the one chosen when 0 was asked), after Start().
  uint16_t Port() const { return port_; }
  std::string PortText() const override;
  bool ToolHoldsLine() const override { return client_.load() >= 0; }
  // Connections closed at once because one was already served.
  int Refused() const { return refused_.load(); }

 protected:
  bool OpenLine(std::string* error) override;
  long Receive(uint8_t* buffer, size_t max, int64_t& arrivedUs) override;
  bool Send(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs) override;
  void DropLine() override;
  bool ServesAfterHangUp() const override { return true; }
  void WakeForStop() override;
  void CloseLine() override;

 private:
  void CloseClient();

  std::string host_;
  uint16_t port_;
  int listen_ = -1;
  std::atomic<int> client_{-1};
  int wake_ = -1;
  std::atomic<int> refused_{0};
};

}  // namespace mt::sim
