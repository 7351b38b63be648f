#pragma once
// Puts the simulated bus on a pseudo-terminal: the tool opens the slave path
// as its serial port, the simulator answers on the master side from its own
// thread, pacing bytes at the configured baud rate and injecting the faults
// it was told to.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "sim/sim_bus.h"

namespace mt::sim {

class PtySimulator {
 public:
  explicit PtySimulator(const SimOptions& options);
  ~PtySimulator();
  PtySimulator(const PtySimulator&) = delete;
  PtySimulator& operator=(const PtySimulator&) = delete;

  // Opens the pty and starts answering. False (with a reason) on failure.
  bool Start(std::string* error = nullptr);
  void Stop();
  // Makes `linkPath` a symlink to the slave. Refuses a path that exists,
  // except a stale link of a stopped simulator (to a pty that is gone).
  // Stop() removes the link while it is still ours.
  bool MakeLink(const std::string& linkPath, std::string* error = nullptr);

  const std::string& SlavePath() const { return slavePath_; }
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

 private:
  void Run();
  // Sends one reply after its wire time; `faulted` applies the delay,
  // split and garbage faults.
  void Answer(SimReply reply, int64_t arrived, int64_t requestBytes, uint32_t baud, bool faulted);
  void SendReply(std::vector<uint8_t> bytes, bool faulted);
  void Pause(int64_t microseconds);
  void HangUp();

  std::unique_ptr<SimBus> bus_;
  FaultOptions faults_;
  int master_ = -1;
  int slaveKeeper_ = -1;
  std::string slavePath_;
  std::string linkPath_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> repliesSent_{0};
  std::atomic<bool> hungUp_{false};
  int requestsSeen_ = 0;  // targeted requests
  int faultsStruck_ = 0;  // targeted replies a line fault hit
};

}  // namespace mt::sim
