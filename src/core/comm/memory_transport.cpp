/*
 * The tool's end of an in-memory line. Open finds the line published under name_ and attaches to
 * it. Reads and writes then pass straight to the line, and every format change is copied into the
 * line for the board's end to see. On a closed transport, reads and writes return zero or false,
 * and SetLineFormat also fails.
 */
#include "core/comm/memory_transport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "core/comm/delay.h"

namespace mt {

bool MemoryTransport::Open(uint32_t baudRate, int stopBits) {
  // An open transport returns true at once and keeps its present format.
  if (line_) return true;
  lastError_ = OpenError::kNone;
  if (baudRate == 0) {
    lastError_ = OpenError::kBadSettings;
    return false;
  }
  std::shared_ptr<MemoryLine> line = FindMemoryLine(name_);
  if (!line) {
    lastError_ = OpenError::kNoSimulatedBoard;
    return false;
  }
  lastError_ = line->AttachTool();
  if (lastError_ != OpenError::kNone) return false;
  line_ = std::move(line);
  // Any nonzero stop-bit code means two stop bits; parity starts as none.
  format_ = {baudRate, stopBits == 0 ? 0 : 2, 'n'};
  line_->SetFormat(format_);
  return true;
}

bool MemoryTransport::Close() {
  if (!line_) return false;
  line_->DetachTool();
  line_.reset();
  return true;
}

bool MemoryTransport::Write(const uint8_t* bytes, size_t n) { return line_ && line_->ToolWrite(bytes, n); }

size_t MemoryTransport::ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) {
  if (!line_ || max == 0) return 0;
  // The wait is the smaller of TotalReadMs for `max` bytes at this baud and maxWaitMs; a negative
  // maxWaitMs counts as zero.
  const int64_t deadline =
      TickMs() + std::min<int64_t>(TotalReadMs(format_.baud, max), std::max(maxWaitMs, 0));
  bool lost = false;
  const size_t got = line_->ToolRead(buffer, max, deadline, format_.baud, lost);
  if (got == 0 && lost) {
    // A line that went away reads as a silent one, as a vanished device does.
    const int64_t left = deadline - TickMs();
    // Sleeping out the rest of the wait keeps the caller's timing the same as for a device that
    // merely stays silent.
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
  }
  return got;
}

void MemoryTransport::DiscardInput() {
  if (line_) line_->ToolDiscard();
}

LineLoss MemoryTransport::Loss() const {
  // A closed transport reports no loss.
  return line_ && line_->Gone() ? LineLoss::kDeviceGone : LineLoss::kNone;
}

bool MemoryTransport::SetLineFormat(uint32_t baudRate, int stopBits) {
  if (!line_ || baudRate == 0) {
    // A failed change closes the line, as LineControl requires of SetLineFormat.
    Close();
    return false;
  }
  format_ = {baudRate, stopBits == 0 ? 0 : 2, 'n'};
  line_->SetFormat(format_);
  return true;
}

void MemoryTransport::SetParity(char letter) {
  if (!line_) return;
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  // Upper-case letters are lowered; any other letter means no parity.
  format_.parity = (lower == 'e' || lower == 'o' || lower == 'm' || lower == 's') ? lower : 'n';
  line_->SetFormat(format_);
}

}  // namespace mt
