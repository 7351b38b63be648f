#pragma once
// Direct commands to the board: remaining capacity, MOSFET switches,
// balancing of odd or even cells, stop balancing, leave the setting mode.
// Each enters the setting mode first; capacity and MOSFET commands leave it
// again, balancing stays in it until the technician sends "ExitMode".
#include <cstdint>

#include "core/comm/serial_link.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

inline constexpr uint8_t kRegRemainingCapacity = 0xE0;
inline constexpr uint8_t kRegMosControl = 0xE1;
inline constexpr uint8_t kRegBalanceControl = 0xE2;
inline constexpr uint32_t kMaxRemainingMah = 655350;

enum DirectCommand : int {
  kCommandEditCapacity = 0,
  kCommandMosMode = 1,
  kCommandOddBalance = 2,
  kCommandEvenBalance = 3,
  kCommandCloseBalance = 4,
  kCommandExitMode = 5,
};

// One row per command: what it writes and whether it then leaves the mode.
struct DirectCommandEntry {
  int command;
  const char* buttonKey;
  uint8_t reg;
  uint16_t fixedValue;  // for the commands whose value is not typed in
  bool leaveAfter;
};
const DirectCommandEntry* FindDirectCommand(int command);

struct DirectCommandInput {
  uint32_t remainingMah = 0;
  bool chargeOff = false;     // "CHG_OFF" ticked
  bool dischargeOff = false;  // "DSG_OFF" ticked
};

// nullptr when the capacity may be sent, else the refusal text key
// (title "title.error", error icon).
const char* CheckRemainingCapacity(uint32_t mah);
// Register 0xE1: bit 0 charge off, bit 1 discharge off.
uint16_t MosControlValue(bool chargeOff, bool dischargeOff);
// The value the command writes.
uint16_t DirectCommandValue(int command, const DirectCommandInput& input);

enum DirectCommandOutcome : int {
  kCommandDone = 0,
  kCommandWriteFailed = 1,
  kCommandEnterFailed = 2,
  kCommandUnknown = 3,
};

// Enters the setting mode, writes the command, leaves the mode for the
// commands that do (its result does not change the outcome).
int RunDirectCommand(SerialLink& port, uint8_t address, int command, const DirectCommandInput& input);
MaintenanceMessage DirectCommandMessage(int command, int outcome);

}  // namespace mt
