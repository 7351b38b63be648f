#pragma once
// The simulated board on a line: the bus answers requests, and the line
// faults (no reply, bad checksum, late, split, junk before a reply, the line
// hung up) and the pacing at the line's speed are applied here, the same
// whatever carries the bytes. Each front puts it on one kind of line:
//
//   PtySimulator     a pseudo-terminal; the tool opens its slave path
//   MemorySimulator  an in-memory line of this program (sim:), for --demo and tests
//   TcpSimulator     a TCP listener, as a serial-to-Ethernet converter (tcp://127.0.0.1:PORT)
//
// A front implements the few calls below; the answering loop runs on a
// thread of the simulator's own, and tests look at the boards through the
// same hooks on every front (Bus(), SettingMode(), RepliesSent(), ...).
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"

namespace mt::sim {

class Simulator {
 public:
  explicit Simulator(const SimOptions& options);
  virtual ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Puts the board on its line and starts answering. False (with a reason) on failure.
  bool Start(std::string* error = nullptr);
  void Stop();

  // The port text a job opens to reach this board (a pty path, sim:NAME,
  // tcp://127.0.0.1:PORT).
  virtual std::string PortText() const = 0;
  // Whether the tool has the line open now (a job that ended must not).
  virtual bool ToolHoldsLine() const = 0;

  SimBus& Bus() { return *bus_; }
  // The boot loader the next download meets (chip family and its speed),
  // safe while the simulator runs.
  void SetBootTarget(int chip, uint32_t bootBaud);
  // Replies sent so far (after drops).
  int RepliesSent() const { return repliesSent_.load(); }
  // True once a hang-up fault closed the line.
  bool HungUp() const { return hungUp_.load(); }
  // Whether the board at `address` is in its setting mode now (safe while
  // the simulator runs): a job must never leave it there.
  bool SettingMode(uint8_t address = 0);

 protected:
  // --- what a front provides ---
  // Opens the line (before the thread starts).
  virtual bool OpenLine(std::string* error) = 0;
  // Waits for request bytes: their count, 0 when woken with none (a client
  // came or went), -1 when the simulator stops or the line is gone.
  // `arrivedUs`: when the first of them arrived (steady clock).
  virtual long Receive(uint8_t* buffer, size_t max, int64_t& arrivedUs) = 0;
  // Sends bytes: byte i is due at firstDueUs + (i + 1) * byteUs (byteUs 0:
  // all at firstDueUs). False when the line is gone.
  virtual bool Send(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs) = 0;
  // The line settings the tool set, when this line can tell.
  virtual LineSeen Line() const { return {}; }
  // The hang-up fault: the line goes away (a pty, the in-memory line) or the
  // connection is closed (a converter, which then takes the next client).
  virtual void DropLine() = 0;
  // Whether the board keeps answering after DropLine (a new connection).
  virtual bool ServesAfterHangUp() const { return false; }
  // Wakes Receive for good, then closes the line (after the thread ended).
  virtual void WakeForStop() = 0;
  virtual void CloseLine() = 0;

  bool Running() const { return running_.load(); }
  // Sleeps until `untilUs` (steady clock), waking early when stopped.
  void SleepUntil(int64_t untilUs) const;

 private:
  void Run();
  // Answers the bytes of one read; false when a hang-up ended the line.
  bool Answer(std::span<const uint8_t> request, int64_t arrivedUs);
  // Sends one reply after its wire time; `faulted` applies the delay,
  // split and junk faults.
  void Deliver(SimReply reply, int64_t arrivedUs, int64_t requestBytes, uint32_t baud, bool faulted);
  void HangUp();

  std::unique_ptr<SimBus> bus_;
  FaultOptions faults_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> repliesSent_{0};
  std::atomic<bool> hungUp_{false};
  bool hangupAfterSpent_ = false;
  int64_t advancedUs_ = 0;  // the live values are advanced up to here
  int requestsSeen_ = 0;    // targeted requests
  int faultsStruck_ = 0;    // targeted replies a line fault hit
};

// Steady-clock microseconds.
int64_t SimNowUs();

}  // namespace mt::sim
