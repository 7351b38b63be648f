#pragma once
// Puts the simulated bus on a pseudo-terminal: the tool opens the slave path
// as its serial port, the simulator answers on the master side from its own
// thread, pacing bytes at the configured baud rate and injecting the faults
// it was told to (see Simulator).
#include <string>

#include "sim/simulator.h"

namespace mt::sim {

class PtySimulator : public Simulator {
 public:
  explicit PtySimulator(const SimOptions& options) : Simulator(options) {}
  ~PtySimulator() override;

  // Makes `linkPath` a symlink to the slave. Refuses a path that exists,
  // except a stale link of a stopped simulator (to a pty that is gone).
  // Stop() removes the link while it is still ours.
  bool MakeLink(const std::string& linkPath, std::string* error = nullptr);

  const std::string& SlavePath() const { return slavePath_; }
  std::string PortText() const override { return slavePath_; }
  bool ToolHoldsLine() const override;

 protected:
  bool OpenLine(std::string* error) override;
  long Receive(uint8_t* buffer, size_t max, int64_t& arrivedUs) override;
  bool Send(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs) override;
  LineSeen Line() const override;
  void DropLine() override;
  void WakeForStop() override;
  void CloseLine() override;

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;
  int wake_ = -1;  // eventfd: Stop() wakes the waiting thread
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace mt::sim
