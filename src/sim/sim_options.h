#pragma once
// Everything the simulated board can be told at start.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mt::sim {

// What the line faults hit: every reply, the replies to one register, or
// the replies of the other framings (old all-packs, parallel mode, Modbus,
// boot loader).
inline constexpr int kFaultEveryReply = -1;
inline constexpr int kFaultOtherFramings = 0x100;

// Faults injected on the line, counted over the requests the board answers.
struct FaultOptions {
  int dropEveryN = 0;     // no reply to every Nth request
  int corruptEveryN = 0;  // every Nth reply with a wrong checksum
  int errorRegister = -1; // replies for this register carry the error status
  int silentRegister = -1; // requests for this register get no reply at all
  int delayMs = 0;        // every reply starts this late
  bool split = false;     // every reply in two parts with a pause between
  bool garbage = false;   // junk bytes before every reply
  int hangupAfter = 0;    // close the line after N replies
  // Where the faults above strike: the line faults (drop, corrupt, delay,
  // split, garbage, hang-up at the target) only on replies to `target`;
  // errorRegister / silentRegister may name kFaultOtherFramings, whose
  // refusal is each framing's own (see SimBus::TakeRefusal).
  int target = kFaultEveryReply;
  // The faults strike only the first `times` replies they would hit (0 = all
  // of them): a fault that comes once, so that a retry gets through.
  int times = 0;
  bool hangupAtTarget = false;  // the line goes away when the first targeted reply is due
};

// Parameters: the front-end chip the board reports in register 0x00 (0 or
// 1), or -1 for a board that does not answer it.
struct ParameterOptions {
  int afe = 1;
};

// Firmware: the boot loader the next download meets, and its faults.
struct FirmwareOptions {
  int chip = 0;               // chip family of the boot loader
  uint32_t bootBaud = 9600;   // its line speed
  std::string imageOut;       // where the boot loader writes the image it received
  int rejectBlock = -1;       // block number the boot loader refuses
  bool rejectAlways = false;  // refuse it every time, not only once
  bool silentHandshake = false;  // never answers the handshake
  int handshakeStatus = 0;       // status byte of the handshake answer
  int halfReplyFrom = -1;        // from the Nth answer on (0 = the first handshake) send only its first half
  int silentAfterBlocks = -1;    // answers nothing more once N blocks were accepted
};

// Maintenance: history records on the board, the clock register, and the
// history log's faults: the summary (0x07) never answers; the record read
// at index historyFailAt answers with the error status historyFailReplies
// times; the record at index historyRenumberAt carries the number
// historyRenumberTo.
struct MaintenanceOptions {
  int historyRecords = 0;
  // Register 0x06 reads answer the hour count (a word) instead of the clock:
  // boards whose firmware keeps a rental hour count there.
  bool hourCounter = false;
  bool historySilentSummary = false;
  int historyFailAt = -1;
  int historyFailReplies = 0;
  int historyRenumberAt = -1;
  int historyRenumberTo = 0;
};

// Modbus: the responder's address (-1 none) and its reply fault: "" none,
// "silent", "short" (the 4 header bytes only), "bad-crc", "count-250" (a
// byte count of 250 and 250 data bytes).
struct ModbusOptions {
  int address = -1;
  std::string fault;
};

// Everything the simulated board can be told at start, by concern.
struct SimOptions {
  // The line and the boards on it.
  uint8_t address = 0;   // device address of the single board
  int bus = 0;           // N > 0: N packs at addresses 0..N-1, each a little different
  std::vector<int> silentAddresses;  // boards at these addresses never answer
  uint32_t baud = 0;     // pace bytes at this speed; 0 = as fast as possible
  uint32_t seed = 1;     // live values are reproducible for a seed
  uint16_t parallelMask = 0;  // packs present in parallel mode; 0 = one per pack of the bus
  // Keep every frame the board sees, with the line settings (speed) it came
  // on: tests read them through SimBus::FramesSeen().
  bool recordFrames = false;

  FaultOptions faults;            // line faults, the same on every kind of line
  ParameterOptions parameters;
  FirmwareOptions firmware;
  MaintenanceOptions maintenance;
  ModbusOptions modbus;
};

// The board `--demo` starts: four packs on one bus (addresses 0..3, so the
// all-packs views have packs to show), or a single board at a slave address
// beyond them; a short history log, a Modbus device at the register test
// panel's default address, and firmware that keeps the rental hour count in
// register 0x06 (so `settings hours` reads it; the board clock is set
// through 0xE3 as on every board).
// `bus` > 0 asks for a bank of that many packs (addresses 0..bus-1) instead.
inline SimOptions DemoOptions(int address = 0, int bus = 0) {
  SimOptions options;
  if (bus > 0) options.bus = bus;
  else if (address >= 4 && address < 16) options.address = static_cast<uint8_t>(address);
  else options.bus = 4;
  options.maintenance.historyRecords = 20;
  options.modbus.address = 3;
  options.maintenance.hourCounter = true;
  return options;
}

// A bank of `packs` packs on one bus (addresses 0..packs-1), each a little
// different, the boards at the `silent` addresses never answering.
inline SimOptions BankOptions(int packs, std::vector<int> silent = {}) {
  SimOptions options;
  options.bus = packs;
  options.silentAddresses = std::move(silent);
  return options;
}

}  // namespace mt::sim
