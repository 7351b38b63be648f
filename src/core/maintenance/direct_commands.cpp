#include "core/maintenance/direct_commands.h"

#include <string>

#include "core/comm/transactions.h"

namespace mt {
namespace {

constexpr DirectCommandEntry kCommands[] = {
    {kCommandEditCapacity, "control.button.capacity", kRegRemainingCapacity, 0, true},
    {kCommandMosMode, "control.button.mos", kRegMosControl, 0, true},
    {kCommandOddBalance, "control.button.odd", kRegBalanceControl, 1, false},
    {kCommandEvenBalance, "control.button.even", kRegBalanceControl, 2, false},
    {kCommandCloseBalance, "control.button.close", kRegBalanceControl, 3, false},
    // The leave write is itself the command.
    {kCommandExitMode, "control.button.exit", kRegLeaveSetting, kLeaveWithoutStoring, false},
};

// Outcome texts by command: "control.<n>.ok" / "control.<n>.failed".
constexpr const char* kOkKeys[] = {"control.0.ok", "control.1.ok", "control.2.ok",
                                   "control.3.ok", "control.4.ok", "control.5.ok"};
constexpr const char* kFailedKeys[] = {"control.0.failed", "control.1.failed", "control.2.failed",
                                       "control.3.failed", "control.4.failed", "control.5.failed"};

}  // namespace

const DirectCommandEntry* FindDirectCommand(int command) {
  for (const auto& entry : kCommands) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

const char* CheckRemainingCapacity(uint32_t mah) {
  return mah > kMaxRemainingMah ? "control.capacity_too_big" : nullptr;
}

uint16_t MosControlValue(bool chargeOff, bool dischargeOff) {
  return static_cast<uint16_t>((chargeOff ? 1u : 0u) | (dischargeOff ? 2u : 0u));
}

uint16_t DirectCommandValue(int command, const DirectCommandInput& input) {
  switch (command) {
    case kCommandEditCapacity: return static_cast<uint16_t>(input.remainingMah / 10);  // 10 mAh units
    case kCommandMosMode: return MosControlValue(input.chargeOff, input.dischargeOff);
    default: {
      const DirectCommandEntry* entry = FindDirectCommand(command);
      return entry ? entry->fixedValue : 0;
    }
  }
}

DirectCommandResult RunDirectCommand(SerialLink& port, uint8_t address, int command, const DirectCommandInput& input,
                                     const CancelToken* cancel) {
  using O = DirectCommandOutcome;
  const DirectCommandEntry* entry = FindDirectCommand(command);
  if (!entry) return {O::kUnknown, {}};
  if (IsCancelled(cancel)) return {O::kCancelled, {}};
  if (const TransactionResult entered = EnterSettingMode(port, address); !entered) {
    return {O::kEnterFailed, {entered.error, kRegEnterSetting}};
  }
  if (IsCancelled(cancel)) {
    (void)LeaveSettingMode(port, address, false);
    return {O::kCancelled, {}};
  }
  const TransactionResult written = WriteWord(port, address, entry->reg, DirectCommandValue(command, input));
  // The exit command's write is itself the leave.
  if (entry->leaveAfter || (!written && command != kCommandExitMode)) (void)LeaveSettingMode(port, address, false);
  if (!written) return {O::kWriteFailed, {written.error, entry->reg}};
  return {O::kDone, {}};
}

MaintenanceMessage DirectCommandMessage(int command, const DirectCommandResult& result) {
  using O = DirectCommandOutcome;
  switch (result.outcome) {
    case O::kEnterFailed: return ErrorMessage("control.enter_failed", result.failure);
    case O::kPortBusy: return ErrorMessage("maint.port_occupied");
    case O::kPortError: return ErrorMessage("maint.port_open_failed_cn");
    case O::kCancelled: {
      MaintenanceMessage m = PromptMessage("job.cancelled_setting", false);
      m.cancelled = true;
      return m;
    }
    case O::kUnknown: return {};
    case O::kDone:
    case O::kWriteFailed: break;
  }
  if (command < 0 || command > kCommandExitMode) return {};
  const size_t i = static_cast<size_t>(command);
  const bool done = result.outcome == O::kDone;
  return PromptMessage(done ? kOkKeys[i] : kFailedKeys[i], done, result.failure);
}

}  // namespace mt
