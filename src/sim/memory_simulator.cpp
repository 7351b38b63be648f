/*
 * Connects the Simulator base to an in-memory line published under a name. OpenLine publishes the
 * line, Receive and Send pass bytes through it while it is up, and CloseLine shuts it down and
 * withdraws it. Every method checks the shared line_ first; with no line, Receive gives -1 and
 * Send gives false.
 */
#include "sim/memory_simulator.h"

namespace mt::sim {

MemorySimulator::~MemorySimulator() { Stop(); }

bool MemorySimulator::OpenLine(std::string* error) {
  line_ = std::make_shared<MemoryLine>();
  // Publishing fails when the name is already taken; the line is dropped so later calls see no
  // line.
  if (!PublishMemoryLine(name_, line_)) {
    if (error) *error = "another simulated board already answers on sim:" + name_;
    line_.reset();
    return false;
  }
  published_ = true;
  return true;
}

long MemorySimulator::Receive(uint8_t* buffer, size_t max, int64_t& arrivedUs) {
  if (!line_ || line_->Gone()) return -1;
  return line_->BoardRead(buffer, max, -1, arrivedUs);
}

bool MemorySimulator::Send(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs) {
  if (!line_ || line_->Gone()) return false;
  line_->BoardSend(bytes, firstDueUs, byteUs);
  return true;
}

LineSeen MemorySimulator::Line() const {
  LineSeen seen;
  if (line_) seen.baud = line_->Format().baud;
  return seen;
}

void MemorySimulator::DropLine() {
  if (line_) line_->HangUp();
}

void MemorySimulator::WakeForStop() {
  if (line_) line_->Shutdown();
}

void MemorySimulator::CloseLine() {
  if (!line_) return;
  line_->Shutdown();
  // Only a line this simulator published is withdrawn, by its own pointer.
  if (published_) WithdrawMemoryLine(name_, line_.get());
  published_ = false;
  line_.reset();
}

bool MemorySimulator::ToolHoldsLine() const { return line_ && line_->ToolAttached(); }

}  // namespace mt::sim
