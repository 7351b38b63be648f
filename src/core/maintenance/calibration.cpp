#include "core/maintenance/calibration.h"

#include <cstdio>
#include <vector>

#include "core/comm/delay.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

constexpr int kPauseBeforeCheckMs = 50;
constexpr int kPauseAfterLeaveMs = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes one reference and keeps the count and the outcome.
void WriteReference(SerialLink& port, uint8_t address, uint8_t reg, uint16_t value, CalibrationOutcome failOutcome,
                    int cell, CalibrationResult& result) {
  ++result.writes;
  const TransactionResult written = WriteWord(port, address, reg, value);
  if (written) return;
  result.outcome = failOutcome;
  result.failedCell = cell;
  result.failure = {written.error, reg};
}

uint16_t Kelvin(int32_t tenths) { return static_cast<uint16_t>(RawFromDeciCelsius(tenths)); }

}  // namespace

bool ParseReferenceTemperature(std::string_view text, int32_t& tenths) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int64_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > 100000) return false;
  }
  const bool hadWhole = i > 0;
  int64_t tenth = 0;
  bool hadTenth = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size() && IsDigit(text[i])) {
      tenth = text[i] - '0';
      hadTenth = true;
    }
    while (i < text.size() && IsDigit(text[i])) ++i;  // further digits do not count
  }
  if (i != text.size() || (!hadWhole && !hadTenth)) return false;
  int64_t value = whole * 10 + tenth;
  if (negative) value = -value;
  if (RawFromDeciCelsius(value) < 0 || RawFromDeciCelsius(value) > 0xFFFF) return false;
  tenths = static_cast<int32_t>(value);
  return true;
}

const char* CheckChargeCalibration(uint32_t chargeMa, int actualCurrentMa) {
  if (chargeMa < 100) return "cal.zero_current";
  if (actualCurrentMa < 0) return "cal.charge_while_discharging";
  return nullptr;
}

const char* CheckDischargeCalibration(uint32_t dischargeMa, int actualCurrentMa) {
  if (dischargeMa == 0) return "cal.zero_current";
  if (actualCurrentMa > 100) return "cal.discharge_while_charging";
  return nullptr;
}

const char* CheckCurrentReference(int step, uint32_t referenceMa) {
  return step == kCalibrateChargeCurrent ? CheckChargeCalibration(referenceMa, 0)
                                         : CheckDischargeCalibration(referenceMa, 0);
}

CurrentPreCheck PreCheckCurrentCalibration(SerialLink& port, uint8_t address, int step, uint32_t referenceMa,
                                           const CancelToken* cancel) {
  CurrentPreCheck check;
  if ((check.refusal = CheckCurrentReference(step, referenceMa))) return check;
  if (IsCancelled(cancel)) {
    check.cancelled = true;
    check.refusal = "job.cancelled";
    return check;
  }
  std::vector<uint8_t> block;
  const TransactionResult read = ReadBlock(port, address, kRegBasicInfo, block);
  if (!read || block.empty()) {
    check.refusal = "poll.status.20";
    check.failure = {read ? TransactionError::kLengthBeyondLimit : read.error, kRegBasicInfo};
    return check;
  }
  check.answered = true;
  PackStatus status;
  DecodeBasicInfo(std::span<const uint8_t>(block).subspan(1), status);
  check.actualCurrentMa = ActualCurrentMa(status);
  check.refusal = step == kCalibrateChargeCurrent ? CheckChargeCalibration(referenceMa, check.actualCurrentMa)
                                                  : CheckDischargeCalibration(referenceMa, check.actualCurrentMa);
  return check;
}

int CalibrationCode(const CalibrationResult& result) {
  if (result.outcome == CalibrationOutcome::kVoltageFailed) return result.failedCell;
  return static_cast<int>(result.outcome);
}

CalibrationResult RunCalibration(SerialLink& port, uint8_t address, int step, const CalibrationReferences& refs,
                                 const CancelToken* cancel) {
  using O = CalibrationOutcome;
  CalibrationResult result;
  if (IsCancelled(cancel)) {
    result.outcome = O::kCancelled;
    return result;
  }
  if (const TransactionResult entered = EnterSettingMode(port, address); !entered) {
    result.outcome = O::kEnterFailed;
    result.failure = {entered.error, kRegEnterSetting};
    return result;
  }
  // Ends the step inside the setting mode without storing anything.
  auto abandon = [&](O outcome) {
    (void)LeaveSettingMode(port, address, false);
    result.outcome = outcome;
    return result;
  };
  Delay(kPauseBeforeCheckMs);
  uint16_t check = 0;
  if (const TransactionResult read = ReadWord(port, address, kRegCalibrationCheck, check); !read) {
    // The board took the setting mode but does not answer in it: leave the
    // mode without storing rather than leave the board waiting in it.
    result.failure = {read.error, kRegCalibrationCheck};
    return abandon(O::kCheckFailed);
  }
  if (IsCancelled(cancel)) return abandon(O::kCancelled);
  switch (step) {
    case kCalibrateVoltageTemperature: {
      for (size_t n = 0; n < kMaxCells; ++n) {
        if (refs.cellMv[n] == 0) continue;
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, static_cast<uint8_t>(kRegCellCalibration + n),
                       static_cast<uint16_t>(refs.cellMv[n]), O::kVoltageFailed, static_cast<int>(n + 1), result);
      }
      size_t row = 0;
      for (size_t sensor = 0; sensor < kNtcReferenceRows; ++sensor) {
        if (((kNtcSelectionMask >> sensor) & 1u) == 0) continue;
        const auto& ref = refs.ntcTenths[row++];
        if (!ref) continue;
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, static_cast<uint8_t>(kRegNtcCalibration + sensor), Kelvin(*ref),
                       O::kTemperatureFailed, 0, result);
      }
      if (refs.ambientTenths) {
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, kRegAmbientCalibration, Kelvin(*refs.ambientTenths), O::kTemperatureFailed, 0,
                       result);
      }
      if (refs.pcbTenths) {
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, kRegPcbCalibration, Kelvin(*refs.pcbTenths), O::kTemperatureFailed, 0, result);
      }
      break;
    }
    case kCalibrateIdleCurrent:
      WriteReference(port, address, kRegIdleCurrentCalibration, 0, O::kIdleFailed, 0, result);
      break;
    case kCalibrateChargeCurrent:
      WriteReference(port, address, kRegChargeCurrentCalibration, static_cast<uint16_t>(refs.chargeMa / 10),
                     O::kChargeFailed, 0, result);
      break;
    case kCalibrateDischargeCurrent:
      WriteReference(port, address, kRegDischargeCurrentCalibration, static_cast<uint16_t>(refs.dischargeMa / 10),
                     O::kDischargeFailed, 0, result);
      break;
    default: break;
  }
  if (IsCancelled(cancel)) return abandon(O::kCancelled);
  if (const TransactionResult stored = LeaveSettingMode(port, address, true); !stored) {
    result.outcome = O::kLeaveFailed;
    result.failure = {stored.error, kRegLeaveSetting};
  }
  Delay(kPauseAfterLeaveMs);
  return result;
}

MaintenanceMessage CalibrationMessage(const CalibrationResult& result) {
  using O = CalibrationOutcome;
  const TransactionFailure f = result.failure;
  switch (result.outcome) {
    case O::kDone: return PromptMessage(result.writes ? "cal.success" : "cal.all_zero", result.writes != 0);
    case O::kVoltageFailed: return PromptMessage("cal.voltage_failed", false, f);
    case O::kTemperatureFailed: return PromptMessage("cal.temperature_failed", false, f);
    case O::kIdleFailed: return PromptMessage("cal.idle_failed", false, f);
    case O::kChargeFailed: return PromptMessage("cal.charge_failed", false, f);
    case O::kDischargeFailed: return PromptMessage("cal.discharge_failed", false, f);
    case O::kEnterFailed:
    case O::kCheckFailed: return ErrorMessage("control.enter_failed", f);
    case O::kPortBusy: return ErrorMessage("maint.port_occupied");
    case O::kPortError: return ErrorMessage("maint.port_open_failed");
    case O::kCancelled: {
      MaintenanceMessage m = PromptMessage("job.cancelled_setting", false);
      m.cancelled = true;
      return m;
    }
    case O::kLeaveFailed: break;
  }
  return PromptMessage("cal.unknown_error", false, f);
}

std::string CalibrationTemperatureText(uint16_t raw) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.1fC", Celsius(raw));
  return text;
}

std::string CalibrationCellText(const PackStatus& status, size_t cell) {
  if (cell >= ShownCells(status)) return {};
  return std::to_string(status.cellVoltage[cell]) + "mV";
}

std::string CalibrationNtcText(const PackStatus& status, size_t probe) {
  const size_t shown = status.ntcCount > kMaxProbes ? kMaxProbes : status.ntcCount;
  if (probe >= shown) return {};
  return CalibrationTemperatureText(status.ntcTemperature[probe]);
}

}  // namespace mt
