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

// Writes one reference and keeps the count and the outcome code.
void WriteReference(SerialLink& port, uint8_t address, uint8_t reg, uint16_t value, int failCode,
                    CalibrationResult& result) {
  ++result.writes;
  if (!WriteWord(port, address, reg, value)) result.outcome = failCode;
}

uint16_t Kelvin(int32_t tenths) { return static_cast<uint16_t>(tenths + kKelvinOffsetTenths); }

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
  if (value + kKelvinOffsetTenths < 0 || value + kKelvinOffsetTenths > 0xFFFF) return false;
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

CurrentPreCheck PreCheckCurrentCalibration(SerialLink& port, uint8_t address, int step, uint32_t referenceMa) {
  CurrentPreCheck check;
  if ((check.refusal = CheckCurrentReference(step, referenceMa))) return check;
  std::vector<uint8_t> block;
  if (!ReadBlock(port, address, kRegPresentCurrent, block) || block.empty()) {
    check.refusal = "poll.status.20";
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

CalibrationResult RunCalibration(SerialLink& port, uint8_t address, int step, const CalibrationReferences& refs) {
  CalibrationResult result;
  if (!EnterSettingMode(port, address)) {
    result.outcome = kCalibrationEnterFailed;
    return result;
  }
  Delay(kPauseBeforeCheckMs);
  uint16_t check = 0;
  if (!ReadWord(port, address, kRegCalibrationCheck, check)) {
    // The board took the setting mode but does not answer in it: leave the
    // mode without storing rather than leave the board waiting in it.
    LeaveSettingMode(port, address, false);
    result.outcome = kCalibrationCheckFailed;
    return result;
  }
  switch (step) {
    case kCalibrateVoltageTemperature: {
      for (size_t n = 0; n < kMaxCells; ++n) {
        if (refs.cellMv[n] == 0) continue;
        WriteReference(port, address, static_cast<uint8_t>(kRegCellCalibration + n),
                       static_cast<uint16_t>(refs.cellMv[n]), static_cast<int>(n + 1), result);
      }
      size_t row = 0;
      for (size_t sensor = 0; sensor < kNtcReferenceRows; ++sensor) {
        if (((kNtcSelectionMask >> sensor) & 1u) == 0) continue;
        const auto& ref = refs.ntcTenths[row++];
        if (!ref) continue;
        WriteReference(port, address, static_cast<uint8_t>(kRegNtcCalibration + sensor), Kelvin(*ref),
                       kCalibrationTemperatureFailed, result);
      }
      if (refs.ambientTenths) {
        WriteReference(port, address, kRegAmbientCalibration, Kelvin(*refs.ambientTenths),
                       kCalibrationTemperatureFailed, result);
      }
      if (refs.pcbTenths) {
        WriteReference(port, address, kRegPcbCalibration, Kelvin(*refs.pcbTenths), kCalibrationTemperatureFailed,
                       result);
      }
      break;
    }
    case kCalibrateIdleCurrent:
      WriteReference(port, address, kRegIdleCurrentCalibration, 0, kCalibrationIdleFailed, result);
      break;
    case kCalibrateChargeCurrent:
      WriteReference(port, address, kRegChargeCurrentCalibration, static_cast<uint16_t>(refs.chargeMa / 10),
                     kCalibrationChargeFailed, result);
      break;
    case kCalibrateDischargeCurrent:
      WriteReference(port, address, kRegDischargeCurrentCalibration, static_cast<uint16_t>(refs.dischargeMa / 10),
                     kCalibrationDischargeFailed, result);
      break;
    default: break;
  }
  if (!LeaveSettingMode(port, address, true)) result.outcome = kCalibrationLeaveFailed;
  Delay(kPauseAfterLeaveMs);
  return result;
}

MaintenanceMessage CalibrationMessage(const CalibrationResult& result) {
  const int o = result.outcome;
  if (o == kCalibrationDone) return PromptMessage(result.writes ? "cal.success" : "cal.all_zero", result.writes != 0);
  if (o >= 1 && o <= static_cast<int>(kMaxCells)) return PromptMessage("cal.voltage_failed", false);
  switch (o) {
    case kCalibrationTemperatureFailed: return PromptMessage("cal.temperature_failed", false);
    case kCalibrationIdleFailed: return PromptMessage("cal.idle_failed", false);
    case kCalibrationChargeFailed: return PromptMessage("cal.charge_failed", false);
    case kCalibrationDischargeFailed: return PromptMessage("cal.discharge_failed", false);
    case kCalibrationEnterFailed:
    case kCalibrationCheckFailed: return ErrorMessage("control.enter_failed");
    default: return PromptMessage("cal.unknown_error", false);
  }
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
