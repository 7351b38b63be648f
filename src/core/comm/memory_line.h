#pragma once
// An in-memory serial line inside this program: the tool's end is a
// transport like any other (sim:, MemoryTransport); whatever answers sits at
// the board's end (the simulated board for --demo and the tests; core knows
// nothing of it). Bytes carry the time they reach the other end, so a
// board that paces its replies at the line's speed queues a whole reply at
// once and the reader wakes when the bytes it waits for are due, not once
// per byte: the line behaves like a paced serial line at no cost.
//
// A line is published under a name ("" for sim:, "x" for sim:x) by whoever
// runs the board's end, and found by the transport when a job opens it. It
// stays up between the tool's opens, as a serial line does; one tool end at
// a time (the open is exclusive).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "core/comm/open_error.h"

namespace mt {

// The line settings the tool's end last set: what a board sees of them.
struct MemoryLineFormat {
  uint32_t baud = 0;
  int stopBits = 0;   // stop-bit code (0 one, 2 two)
  char parity = 'n';  // 'n', 'e', 'o', 'm', 's'
};

class MemoryLine {
 public:
  // The tool's end. Attach: kNone, kBusy (attached already) or kNotFound
  // (the line went away). Attaching throws away bytes left from before.
  OpenError AttachTool();
  void DetachTool();
  // False when the line went away.
  bool ToolWrite(const uint8_t* bytes, size_t n);
  // The board link's read: the first byte at most until `deadlineMs`
  // (TickMs), then until `max` bytes, a quiet interval of t + 21 ms at
  // `baud`, or the deadline. `lost`: the line went away.
  size_t ToolRead(uint8_t* buffer, size_t max, int64_t deadlineMs, uint32_t baud, bool& lost);
  void ToolDiscard();
  void SetFormat(const MemoryLineFormat& format);
  MemoryLineFormat Format() const;
  // Whether a tool's end has the line open now.
  bool ToolAttached() const;

  // The board's end. Waits at most waitMs for request bytes; returns their
  // count (0 none yet), -1 once the line is shut down. `arrivedUs`: when
  // the tool wrote the first of them (steady clock, microseconds).
  long BoardRead(uint8_t* buffer, size_t max, int waitMs, int64_t& arrivedUs);
  // Queues reply bytes: byte i reaches the tool at firstDueUs + (i + 1) *
  // byteUs (byteUs 0: all at firstDueUs).
  void BoardSend(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs);
  // The line goes away for good (the simulated adapter is pulled out): the
  // tool's reads and writes fail, later opens find no line.
  void HangUp();
  bool Gone() const;
  // Wakes the board's end for good (its owner stops).
  void Shutdown();

 private:
  struct Timed {
    uint8_t byte;
    int64_t dueUs;
  };
  mutable std::mutex mutex_;
  std::condition_variable toolWake_;
  std::condition_variable boardWake_;
  std::deque<Timed> toTool_;
  std::deque<uint8_t> toBoard_;
  int64_t toBoardSinceUs_ = 0;
  bool attached_ = false;
  bool gone_ = false;
  bool shut_ = false;
  MemoryLineFormat format_;
};

// The lines of this program, by name. Publish fails when a line of that
// name is published already; Withdraw removes it (a transport that has it
// open keeps its line until it closes).
bool PublishMemoryLine(const std::string& name, std::shared_ptr<MemoryLine> line);
void WithdrawMemoryLine(const std::string& name, const MemoryLine* line);
std::shared_ptr<MemoryLine> FindMemoryLine(const std::string& name);

// Steady-clock microseconds, the time base of a line's byte times.
int64_t LineNowUs();

}  // namespace mt
