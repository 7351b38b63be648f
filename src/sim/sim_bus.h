#pragma once
// The simulated line: one board or a bus of packs, and whatever else answers
// on it (all-packs queries, Modbus, a boot loader). Request-to-reply is pure:
// Feed() takes request bytes and returns the replies, with no I/O, so tests
// drive it with hex vectors and the pty transport puts it on a real line.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/live_pack.h"
#include "sim/sim_options.h"

namespace mt::sim {

// One board on the bus.
struct BoardState {
  uint8_t address = 0;
  bool settingMode = false;
  // The board hears nothing and answers nothing (a pack switched off, a
  // cable off its bus terminal); tests switch it on the running bus.
  bool silent = false;
  LivePack pack;
  // Registers with plain data (parameters, texts, settings): the working copy
  // the board runs with, and the stored copy it keeps across a restart.
  std::map<uint8_t, std::vector<uint8_t>> working;
  std::map<uint8_t, std::vector<uint8_t>> stored;
  // Every accepted write, in order (register, data): tests read it.
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> writes;
  int storeCount = 0;   // times 0x01 <- 0x2828 was accepted
  int leaveCount = 0;   // times 0x01 <- 0x0000 was accepted
  std::vector<uint8_t> clock = {0x00, 0x00, 0x00, 0x01, 0x01, 0x24};  // BCD s m h d M y
};

struct RegisterReply {
  uint8_t status = 0;          // bit 7 = error
  std::vector<uint8_t> data;
  bool silent = false;         // send nothing at all
};

class SimBus;

// A group of registers (status, parameters, maintenance, firmware). The bus
// asks each module in turn; the first that handles a register answers.
class RegisterModule {
 public:
  virtual ~RegisterModule() = default;
  virtual bool OnRead(SimBus&, BoardState&, uint8_t /*reg*/, RegisterReply&) { return false; }
  virtual bool OnWrite(SimBus&, BoardState&, uint8_t /*reg*/, std::span<const uint8_t> /*data*/,
                       RegisterReply&) {
    return false;
  }
};

// A kind of frame on the line. Match() looks at the bytes not yet used:
// 0 = not this kind, -1 = this kind but incomplete, n > 0 = a whole frame of
// n bytes. Handle() answers it (nullopt = no answer).
class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  virtual int Match(std::span<const uint8_t> pending) = 0;
  virtual std::optional<std::vector<uint8_t>> Handle(SimBus&, std::span<const uint8_t> frame) = 0;
  // Whether the answer first waits out the request's wire time (see SimReply).
  virtual bool AnswerAfterRequestWire() const { return true; }
};

// A reply and the register it answers (-1 for other framings).
struct SimReply {
  std::vector<uint8_t> bytes;
  int reg = -1;
  // On a real line the tool's send returns once the request is out, and its
  // answer deadline starts then; on the pty the send returns at once. A
  // paced reply normally waits out the request's wire time anyway, so a
  // session lasts as long as on a real line. Answers whose deadline is too
  // short for that (the boot loader's) count from the request's arrival,
  // as the tool's deadline does on the pty.
  bool afterRequestWire = true;
};

// The line as the tool had set it up when a frame arrived: its speed, 0 when
// the transport cannot tell. (A pty keeps no parity: Linux clears it.)
struct LineSeen {
  uint32_t baud = 0;
};

struct SeenFrame {
  std::vector<uint8_t> bytes;
  LineSeen line;
};

class SimBus {
 public:
  explicit SimBus(SimOptions options);
  ~SimBus();

  // Feeds request bytes; returns the replies of every request completed.
  std::vector<SimReply> Feed(std::span<const uint8_t> bytes);

  const SimOptions& Options() const { return options_; }
  // The chip family and speed of the boot loader the next enter-boot-loader
  // write starts: the demo follows the chip chosen for a download. Call with
  // Mutex() held when the bus runs on a transport thread.
  void SetBootTarget(int chip, uint32_t bootBaud) {
    options_.firmware.chip = chip;
    options_.firmware.bootBaud = bootBaud;
  }
  // The board at `address`, or nullptr when no board has it.
  BoardState* Board(uint8_t address);
  std::vector<BoardState>& Boards() { return boards_; }

  void AddModule(std::unique_ptr<RegisterModule> module);
  // Handlers added in front are asked first (a boot loader takes the line).
  void AddFrameHandler(std::unique_ptr<FrameHandler> handler, bool front = false);

  // Register access as the register protocol does it; modules call back in.
  RegisterReply ReadRegister(BoardState& board, uint8_t reg);
  RegisterReply WriteRegister(BoardState& board, uint8_t reg, std::span<const uint8_t> data);

  // Line speed the transport paces at; a boot loader changes it.
  uint32_t PacingBaud() const { return pacingBaud_; }
  void SetPacingBaud(uint32_t baud) { pacingBaud_ = baud; }

  // Advances the live values of every pack by `seconds`.
  void Advance(double seconds);

  // Tests on another thread lock this while they look at the boards.
  std::mutex& Mutex() { return mutex_; }

  // The transport tells the line settings the next bytes came on.
  void SetLineSeen(LineSeen line) { line_ = line; }
  // Every frame handled so far, when SimOptions::recordFrames is set.
  const std::vector<SeenFrame>& FramesSeen() const { return framesSeen_; }

  // Register protocol frames handled so far (for tests). Atomic: tests read
  // it from their own thread, without the lock, while the line is counting.
  int RegisterRequests() const { return registerRequests_.load(); }
  void CountRegisterRequest() { ++registerRequests_; }

  // Whether the reply to `reg` (a register, or kFaultOtherFramings) is
  // refused (FaultOptions::errorRegister) or withheld (silentRegister) this
  // time; each counts against FaultOptions::times. A refused register reply
  // carries the error status; the other framings refuse in their own way:
  // the old all-packs reply without its 0xFF marker, a parallel-mode or
  // Modbus exception reply.
  bool TakeRefusal(int reg) { return Take(options_.faults.errorRegister, reg, refusals_); }
  bool TakeSilence(int reg) { return Take(options_.faults.silentRegister, reg, silences_); }

 private:
  bool Take(int faulted, int reg, int& count) {
    if (faulted < 0 || faulted != reg) return false;
    if (options_.faults.times > 0 && count >= options_.faults.times) return false;
    ++count;
    return true;
  }

  SimOptions options_;
  int refusals_ = 0;
  int silences_ = 0;
  std::vector<BoardState> boards_;
  std::vector<std::unique_ptr<RegisterModule>> modules_;
  std::vector<std::unique_ptr<FrameHandler>> handlers_;
  std::vector<uint8_t> pending_;
  uint32_t pacingBaud_ = 0;
  std::atomic<int> registerRequests_{0};
  LineSeen line_;
  std::vector<SeenFrame> framesSeen_;
  std::mutex mutex_;
};

// Builds a bus with every module and frame handler the board has.
std::unique_ptr<SimBus> MakeSimBus(const SimOptions& options);

}  // namespace mt::sim
