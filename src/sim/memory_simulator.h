#pragma once
// Puts the simulated bus on an in-memory line of this program: a job opens
// "sim:" (or "sim:NAME") and talks to the board with no pseudo-terminal,
// which is what --demo runs on (and works the same on every system). The
// line carries each reply byte with the time it is due at the line's speed,
// so pacing costs no wake-ups on either side.
#include <memory>
#include <string>

#include "core/comm/memory_line.h"
#include "sim/simulator.h"

namespace mt::sim {

class MemorySimulator : public Simulator {
 public:
  // `name` "" is the program's simulated board, opened as "sim:".
  explicit MemorySimulator(const SimOptions& options, std::string name = {})
      : Simulator(options), name_(std::move(name)) {}
  ~MemorySimulator() override;

  std::string PortText() const override { return "sim:" + name_; }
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
  std::string name_;
  std::shared_ptr<MemoryLine> line_;
  bool published_ = false;
};

}  // namespace mt::sim
