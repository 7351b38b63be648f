/*
 * Carries out the page's direct commands from one table: FindDirectCommand gives a command's row,
 * DirectCommandValue the word it writes, and RunDirectCommand enters the setting mode, writes that
 * word to the row's register and leaves the mode for the rows that ask it. DirectCommandMessage
 * and DirectCommandCode turn the outcome into the page's text and bmsctl's number.
 */
#include "core/maintenance/direct_commands.h"

#include <iterator>
#include <string>

#include "core/comm/transactions.h"

namespace mt {
namespace {

using C = DirectCommand;
// Rows follow the enum's order. Only the capacity and MOSFET rows leave the mode after their
// write. The three balancing rows write 1, 2 or 3 to the balance register and stay in the mode.
constexpr DirectCommandEntry kCommands[] = {
    {C::kEditCapacity, "control.button.capacity", kRegRemainingCapacity, 0, true, "control.0.ok", "control.0.failed"},
    {C::kMosMode, "control.button.mos", kRegMosControl, 0, true, "control.1.ok", "control.1.failed"},
    {C::kOddBalance, "control.button.odd", kRegBalanceControl, 1, false, "control.2.ok", "control.2.failed"},
    {C::kEvenBalance, "control.button.even", kRegBalanceControl, 2, false, "control.3.ok", "control.3.failed"},
    {C::kCloseBalance, "control.button.close", kRegBalanceControl, 3, false, "control.4.ok", "control.4.failed"},
    // The leave write is itself the command.
    {C::kExitMode, "control.button.exit", kRegLeaveSetting, kLeaveWithoutStoring, false, "control.5.ok",
     "control.5.failed"},
};
// A command added to the enum without a row fails to compile here, because the row count must
// equal the last enumerator plus one.
static_assert(std::size(kCommands) == static_cast<size_t>(C::kExitMode) + 1, "one row per command");

}  // namespace

const DirectCommandEntry& FindDirectCommand(DirectCommand command) {
  for (const auto& entry : kCommands) {
    if (entry.command == command) return entry;
  }
  // Not reached for a command that has a row; any other value gets the capacity row.
  return kCommands[0];
}

const char* CheckRemainingCapacity(uint32_t mah) {
  return mah > kMaxRemainingMah ? "control.capacity_too_big" : nullptr;
}

uint16_t MosControlValue(bool chargeOff, bool dischargeOff) {
  return static_cast<uint16_t>((chargeOff ? 1u : 0u) | (dischargeOff ? 2u : 0u));
}

uint16_t DirectCommandValue(DirectCommand command, const DirectCommandInput& input) {
  switch (command) {
    // Integer division drops the remainder, so 12345 mAh is sent as 1234. CheckRemainingCapacity's
    // limit of 655350 mAh becomes 65535, the largest value that fits the 16-bit word.
    case C::kEditCapacity: return static_cast<uint16_t>(input.remainingMah / 10);  // 10 mAh units
    case C::kMosMode: return MosControlValue(input.chargeOff, input.dischargeOff);
    default: return FindDirectCommand(command).fixedValue;
  }
}

int DirectCommandCode(DirectCommandOutcome outcome) {
  using O = DirectCommandOutcome;
  switch (outcome) {
    case O::kDone: return 0;
    case O::kWriteFailed: return 1;
    case O::kEnterFailed: return 2;
    case O::kPortError: return 4;
    case O::kPortBusy: return 5;
    case O::kCancelled: return 6;
  }
  return 1;
}

DirectCommandResult RunDirectCommand(SerialLink& port, uint8_t address, DirectCommand command,
                                     const DirectCommandInput& input, const CancelToken* cancel) {
  using O = DirectCommandOutcome;
  const DirectCommandEntry& entry = FindDirectCommand(command);
  if (IsCancelled(cancel)) return {O::kCancelled};
  // A failed enter leaves nothing to undo, so no leave is sent, and the failure names the enter
  // register.
  if (const TransactionResult entered = EnterSettingMode(port, address); !entered) {
    return {O::kEnterFailed, {entered.error, kRegEnterSetting}};
  }
  // Cancelled between the enter and the write: the mode is left without storing, so the board does
  // not stay in the setting mode.
  if (IsCancelled(cancel)) {
    (void)LeaveSettingMode(port, address, false);
    return {O::kCancelled};
  }
  const TransactionResult written = WriteWord(port, address, entry.reg, DirectCommandValue(command, input));
  // The exit command's write is itself the leave.
  if (entry.leaveAfter || (!written && command != C::kExitMode)) (void)LeaveSettingMode(port, address, false);
  // The leave's own result is ignored, so a failed write always reports the command's register,
  // not the leave's.
  if (!written) return {O::kWriteFailed, {written.error, entry.reg}};
  return {O::kDone};
}

MaintenanceMessage DirectCommandMessage(DirectCommand command, const DirectCommandResult& result) {
  using O = DirectCommandOutcome;
  const DirectCommandEntry& entry = FindDirectCommand(command);
  switch (result.outcome) {
    case O::kDone: return PromptMessage(entry.doneKey);
    case O::kWriteFailed: return PromptMessage(entry.failedKey);
    case O::kEnterFailed: return ErrorMessage("control.enter_failed");
    case O::kPortBusy:
    case O::kPortError: return SessionMessage(BoardJobKind::kCommand, result.outcome);
    case O::kCancelled: return PromptMessage("job.cancelled_setting");
  }
  return NoMessage();
}

}  // namespace mt
