#pragma once
// MemoryTransport: the tool's end of an in-memory line of this program
// (sim: or sim:NAME), where the simulated board answers when --demo or a
// test started it. Behaves as a serial device: exclusive open, the board
// link's read time-outs, the line's speed and parity seen by the board.
#include <memory>
#include <string>

#include "core/comm/memory_line.h"
#include "core/comm/transport.h"

namespace mt {

class MemoryTransport : public Transport {
 public:
  explicit MemoryTransport(std::string name) : name_(std::move(name)) {}
  ~MemoryTransport() override { Close(); }
  MemoryTransport(const MemoryTransport&) = delete;
  MemoryTransport& operator=(const MemoryTransport&) = delete;

  bool Open(uint32_t baudRate, int stopBits) override;
  bool Close() override;
  bool IsOpen() const override { return line_ != nullptr; }
  OpenError LastOpenError() const override { return lastError_; }

  bool Write(const uint8_t* bytes, size_t n) override;
  size_t ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) override;
  void DiscardInput() override;
  LineLoss Loss() const override;
  bool Drain() override { return line_ && !line_->Gone(); }
  bool SetLineFormat(uint32_t baudRate, int stopBits) override;
  void SetParity(char letter) override;

 private:
  std::string name_;
  std::shared_ptr<MemoryLine> line_;
  MemoryLineFormat format_;
  OpenError lastError_ = OpenError::kNone;
};

}  // namespace mt
