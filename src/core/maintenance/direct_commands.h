#pragma once
// Direct commands to the board: remaining capacity, MOSFET switches,
// balancing of odd or even cells, stop balancing, leave the setting mode.
// Each enters the setting mode first; capacity and MOSFET commands leave it
// again, balancing stays in it until the technician sends "ExitMode".
#include <cstdint>

#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/registers.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

inline constexpr uint32_t kMaxRemainingMah = 655350;

// The commands, in the order of the page's buttons (and of the numbers
// bmsctl's JSON gives them).
enum class DirectCommand : uint8_t {
  kEditCapacity,
  kMosMode,
  kOddBalance,
  kEvenBalance,
  kCloseBalance,
  kExitMode,
};
inline constexpr int DirectCommandIndex(DirectCommand command) { return static_cast<int>(command); }
inline constexpr DirectCommand kAllDirectCommands[] = {DirectCommand::kEditCapacity, DirectCommand::kMosMode,
                                                      DirectCommand::kOddBalance,   DirectCommand::kEvenBalance,
                                                      DirectCommand::kCloseBalance, DirectCommand::kExitMode};

// One row per command: what it writes and whether it then leaves the mode,
// and its outcome texts.
struct DirectCommandEntry {
  DirectCommand command;
  const char* buttonKey;
  uint8_t reg;
  uint16_t fixedValue;  // for the commands whose value is not typed in
  bool leaveAfter;
  const char* doneKey;
  const char* failedKey;
};
const DirectCommandEntry& FindDirectCommand(DirectCommand command);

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
uint16_t DirectCommandValue(DirectCommand command, const DirectCommandInput& input);

enum class [[nodiscard]] DirectCommandOutcome : uint8_t {
  kDone,
  kWriteFailed,  // the command's write failed
  kEnterFailed,  // the board did not take the setting mode
  kPortBusy,
  kPortError,
  kCancelled,    // stopped before the command's write; the setting mode was left without storing
};
using DirectCommandResult = Result<DirectCommandOutcome>;
// The outcome's number in bmsctl's JSON ("outcome"), as it has always been:
// 0 done, 1 write failed, 2 enter failed, 4 port error, 5 port busy, 6
// cancelled. For display only.
int DirectCommandCode(DirectCommandOutcome outcome);

// Enters the setting mode, writes the command, leaves the mode for the
// commands that do (its result does not change the outcome). A balancing
// command whose write failed leaves the mode too: there is no balancing to
// keep running. The token is checked before the enter and before the write.
DirectCommandResult RunDirectCommand(SerialLink& port, uint8_t address, DirectCommand command,
                                     const DirectCommandInput& input, const CancelToken* cancel = nullptr);
MaintenanceMessage DirectCommandMessage(DirectCommand command, const DirectCommandResult& result);

}  // namespace mt
