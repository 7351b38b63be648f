#pragma once
// Direct commands to the board: remaining capacity, MOSFET switches,
// balancing of odd or even cells, stop balancing, leave the setting mode.
// Each enters the setting mode first; capacity and MOSFET commands leave it
// again, balancing stays in it until the technician sends "ExitMode".
#include <cstdint>

#include "core/comm/cancel_token.h"
#include "core/comm/registers.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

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

enum class [[nodiscard]] DirectCommandOutcome : int {
  kDone = 0,
  kWriteFailed = 1,  // the command's write failed
  kEnterFailed = 2,  // the board did not take the setting mode
  kUnknown = 3,      // no such command: nothing sent
  kPortError = 4,
  kPortBusy = 5,
  kCancelled = 6,    // stopped before the command's write; the setting mode was left without storing
};
using DirectCommandResult = OperationResult<DirectCommandOutcome>;

// Enters the setting mode, writes the command, leaves the mode for the
// commands that do (its result does not change the outcome). A balancing
// command whose write failed leaves the mode too: there is no balancing to
// keep running. The token is checked before the enter and before the write.
DirectCommandResult RunDirectCommand(SerialLink& port, uint8_t address, int command, const DirectCommandInput& input,
                                     const CancelToken* cancel = nullptr);
MaintenanceMessage DirectCommandMessage(int command, const DirectCommandResult& result);

}  // namespace mt
