/*
 * Validates calibration inputs and runs the board's calibration steps. It parses reference
 * temperatures, judges whether the pack's present current allows a current step, and writes the
 * references inside the board's setting mode. CalibrateBoard runs RunCalibrationStep on a session
 * line. RunCalibrationStep reads the present current when the step needs it and may refuse, then
 * hands over to RunCalibration. RunCalibration enters the setting mode, checks that the board
 * answers, writes the references, and leaves storing them, or leaves without storing on cancel or
 * a failed check. CalibrationCode and CalibrationMessage turn the result into a number and a
 * message.
 */
#include "core/maintenance/calibration.h"

#include "core/text/units.h"

#include <cstdio>
#include <vector>

#include "core/comm/delay.h"
#include "core/comm/transactions.h"
#include "core/text/fill.h"
#include "core/text/printf.h"

namespace mt {
namespace {

// This pause comes after entering the setting mode and before the check read. The longer pause
// below follows every leave that reaches the store request, whether it succeeded or failed.
constexpr int kPauseBeforeCheckMs = 50;
constexpr int kPauseAfterLeaveMs = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes one reference and keeps the count and the outcome.
void WriteReference(SerialLink& port, uint8_t address, uint8_t reg, uint16_t value, CalibrationOutcome failOutcome,
                    CalibrationResult& result, CalibrationReport& report) {
  // The write is counted before the transaction, so a failed write still counts and a run whose
  // writes all failed does not end kNothingWritten. Each later failure overwrites the outcome, so
  // the last failed register is reported, and later writes still go ahead.
  ++report.writes;
  const TransactionResult written = WriteWord(port, address, reg, value);
  if (written) return;
  result.outcome = failOutcome;
  result.failure = {written.error, reg};
}

// Converts tenths of a degree Celsius with RawFromDeciCelsius and keeps the low 16 bits.
// ParseReferenceTemperature has already refused values outside 0 to 0xFFFF.
uint16_t Kelvin(int32_t tenths) { return static_cast<uint16_t>(RawFromDeciCelsius(tenths)); }

}  // namespace

// Surrounding spaces are trimmed and one sign is allowed. For example, " -12.34 " gives whole 12
// and tenth 3, so the value is -123 tenths.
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
    // Refusing here stops the digit loop long before int64 could overflow.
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
  // A lone "." or a lone sign is refused. "-.5" is taken as -5 tenths.
  if (i != text.size() || (!hadWhole && !hadTenth)) return false;
  int64_t value = whole * 10 + tenth;
  if (negative) value = -value;
  // The reference must convert to a raw value that fits the 16-bit register.
  if (RawFromDeciCelsius(value) < 0 || RawFromDeciCelsius(value) > 0xFFFF) return false;
  tenths = static_cast<int32_t>(value);
  return true;
}

const char* CheckChargeCalibration(uint32_t chargeMa, int actualCurrentMa) {
  // A charge reference below 100 mA is refused. A negative actual current means the pack is
  // discharging, so the charge step is refused.
  if (chargeMa < 100) return "cal.zero_current";
  if (actualCurrentMa < 0) return "cal.charge_while_discharging";
  return nullptr;
}

const char* CheckDischargeCalibration(uint32_t dischargeMa, int actualCurrentMa) {
  // Only a zero discharge reference is refused. An actual current above 100 mA means the pack is
  // charging.
  if (dischargeMa == 0) return "cal.zero_current";
  if (actualCurrentMa > 100) return "cal.discharge_while_charging";
  return nullptr;
}

const char* CheckIdleCalibration(int actualCurrentMa) {
  // The magnitude is used so that charging and discharging current alike, beyond
  // kIdleCurrentToleranceMa, refuse the idle step.
  const int magnitude = actualCurrentMa < 0 ? -actualCurrentMa : actualCurrentMa;
  return magnitude > kIdleCurrentToleranceMa ? "cal.idle_with_current" : nullptr;
}

std::string IdleCurrentText(int actualCurrentMa, Language lang) {
  // Milliamps are shown in amps with two decimals: 1234 becomes "1.23 A".
  return TrFill("cal.idle_with_current", lang, {{"current", Printf("%.2f A", actualCurrentMa / 1000.0)}});
}

const char* CheckCurrentReference(CalibrationStep step, uint32_t referenceMa) {
  if (step == CalibrationStep::kIdleCurrent) return nullptr;  // no reference: the present current is taken as zero
  // Passes 0 as the actual current, so only the reference itself is judged, before anything is
  // read from the board.
  return step == CalibrationStep::kChargeCurrent ? CheckChargeCalibration(referenceMa, 0)
                                                 : CheckDischargeCalibration(referenceMa, 0);
}

int CalibrationCode(const CalibrationResult& result) {
  using O = CalibrationOutcome;
  switch (result.outcome) {
    case O::kDone:
    case O::kNothingWritten: return 0;
    // A failed cell write is numbered by its cell, 1-based: a failure at register
    // kRegCellCalibration + 2 gives 3.
    case O::kVoltageFailed: return static_cast<int>(result.failure.reg) - kRegCellCalibration + 1;
    case O::kTemperatureFailed: return 40;
    case O::kIdleFailed: return 41;
    case O::kChargeFailed: return 42;
    case O::kDischargeFailed: return 43;
    case O::kLeaveFailed: return 255;
    case O::kEnterFailed: return 256;
    case O::kCheckFailed: return 257;
    case O::kPortError: return 258;
    case O::kPortBusy: return 259;
    case O::kCancelled: return 260;
    case O::kNoCurrentReading: return 261;
    case O::kRefused: return 262;
  }
  return 0;
}

CalibrationResult RunCalibration(SerialLink& port, uint8_t address, CalibrationStep step,
                                 const CalibrationReferences& refs, const CancelToken* cancel,
                                 CalibrationReport* reportOut) {
  using O = CalibrationOutcome;
  CalibrationReport scratch;
  // The caller's report is used when one is given, otherwise a local one. writes is reset here so
  // the count covers only this run.
  CalibrationReport& report = reportOut ? *reportOut : scratch;
  report.writes = 0;
  CalibrationResult result{O::kDone};
  if (IsCancelled(cancel)) return {O::kCancelled};
  // If entering fails the function returns at once: the mode was not taken, so there is nothing to
  // leave.
  if (const TransactionResult entered = EnterSettingMode(port, address); !entered) {
    return {O::kEnterFailed, {entered.error, kRegEnterSetting}};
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
  // Cancel is checked before each write. A cancel discards this run's earlier writes, because the
  // abandoning leave does not store them.
  if (IsCancelled(cancel)) return abandon(O::kCancelled);
  switch (step) {
    case CalibrationStep::kVoltageTemperature: {
      // Zero cell references are skipped. Cell n is written to register kRegCellCalibration + n.
      for (size_t n = 0; n < kMaxCells; ++n) {
        if (refs.cellMv[n] == 0) continue;
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, static_cast<uint8_t>(kRegCellCalibration + n),
                       static_cast<uint16_t>(refs.cellMv[n]), O::kVoltageFailed, result, report);
      }
      size_t row = 0;
      // refs.ntcTenths is packed: row advances only for sensors whose bit is set in
      // kNtcSelectionMask, while the register follows the sensor number. With bits 0 and 2 set,
      // row 0 goes to sensor 0's register and row 1 to sensor 2's register.
      for (size_t sensor = 0; sensor < kNtcReferenceRows; ++sensor) {
        if (((kNtcSelectionMask >> sensor) & 1u) == 0) continue;
        const auto& ref = refs.ntcTenths[row++];
        // An empty optional means this probe has no reference. Its row is still used up.
        if (!ref) continue;
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, static_cast<uint8_t>(kRegNtcCalibration + sensor), Kelvin(*ref),
                       O::kTemperatureFailed, result, report);
      }
      if (refs.ambientTenths) {
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, kRegAmbientCalibration, Kelvin(*refs.ambientTenths), O::kTemperatureFailed,
                       result, report);
      }
      if (refs.pcbTenths) {
        if (IsCancelled(cancel)) return abandon(O::kCancelled);
        WriteReference(port, address, kRegPcbCalibration, Kelvin(*refs.pcbTenths), O::kTemperatureFailed, result,
                       report);
      }
      break;
    }
    case CalibrationStep::kIdleCurrent:
      // The idle step writes 0, so the present current is taken as zero.
      WriteReference(port, address, kRegIdleCurrentCalibration, 0, O::kIdleFailed, result, report);
      break;
    case CalibrationStep::kChargeCurrent:
      // The reference is written in units of 10 mA and truncated: 5005 mA writes 500.
      WriteReference(port, address, kRegChargeCurrentCalibration, static_cast<uint16_t>(refs.chargeMa / 10),
                     O::kChargeFailed, result, report);
      break;
    case CalibrationStep::kDischargeCurrent:
      WriteReference(port, address, kRegDischargeCurrentCalibration, static_cast<uint16_t>(refs.dischargeMa / 10),
                     O::kDischargeFailed, result, report);
      break;
  }
  if (IsCancelled(cancel)) return abandon(O::kCancelled);
  // Leaving with store runs even after failed writes. A failed leave replaces any earlier failure
  // in the result.
  if (const TransactionResult stored = LeaveSettingMode(port, address, true); !stored) {
    result.outcome = O::kLeaveFailed;
    result.failure = {stored.error, kRegLeaveSetting};
  }
  Delay(kPauseAfterLeaveMs);
  // kNothingWritten is set only when nothing failed and no write was tried, for example when every
  // reference was zero or empty.
  if (result.outcome == O::kDone && report.writes == 0) result.outcome = O::kNothingWritten;
  return result;
}

CalibrationResult RunCalibrationStep(SerialLink& port, uint8_t address, CalibrationStep step,
                                     const CalibrationReferences& refs, const CancelToken* cancel,
                                     CalibrationReport* reportOut) {
  using O = CalibrationOutcome;
  CalibrationReport scratch;
  CalibrationReport& report = reportOut ? *reportOut : scratch;
  const bool charge = step == CalibrationStep::kChargeCurrent;
  // The idle step needs the present current unless the caller has accepted that current as zero.
  const bool weighsCurrent = charge || step == CalibrationStep::kDischargeCurrent ||
                             (step == CalibrationStep::kIdleCurrent && !refs.currentAtZeroAccepted);
  if (weighsCurrent) {
    const uint32_t referenceMa = charge ? refs.chargeMa : refs.dischargeMa;
    // The reference is checked first, so a bad reference is refused without touching the port.
    if ((report.refusal = CheckCurrentReference(step, referenceMa))) return {O::kRefused};
    if (IsCancelled(cancel)) return {O::kCancelled};
    std::vector<uint8_t> block;
    const TransactionResult read = ReadBlock(port, address, kRegPresentCurrent, block);
    if (!read || block.empty()) {
      // A read that succeeded but returned an empty reply is reported as kLengthBeyondLimit.
      return {O::kNoCurrentReading, {read ? TransactionError::kLengthBeyondLimit : read.error, kRegPresentCurrent}};
    }
    report.currentRead = true;
    PackStatus status;
    // The first reply byte is skipped before the basic info is decoded.
    DecodeBasicInfo(std::span<const uint8_t>(block).subspan(1), status);
    report.actualCurrentMa = ActualCurrentMa(status);
    switch (step) {
      case CalibrationStep::kIdleCurrent: report.refusal = CheckIdleCalibration(report.actualCurrentMa); break;
      case CalibrationStep::kChargeCurrent:
        report.refusal = CheckChargeCalibration(referenceMa, report.actualCurrentMa);
        break;
      default: report.refusal = CheckDischargeCalibration(referenceMa, report.actualCurrentMa); break;
    }
    // A refusal leaves report.refusal and actualCurrentMa set for CalibrationMessage, and nothing
    // is written to the board.
    if (report.refusal) return {O::kRefused};
  }
  return RunCalibration(port, address, step, refs, cancel, &report);
}

CalibrationResult CalibrateBoard(const SessionSettings& session, uint8_t address, CalibrationStep step,
                                 const CalibrationReferences& refs, const JobHooks& hooks, CalibrationReport* report) {
  // RunBoardJob supplies the line's link and its cancel token.
  return RunBoardJob<CalibrationOutcome>(session, hooks, [&](const JobLine& line) {
    return RunCalibrationStep(line.link, address, step, refs, line.cancel, report);
  });
}

MaintenanceMessage CalibrationMessage(const CalibrationResult& result, const CalibrationReport& report) {
  using O = CalibrationOutcome;
  switch (result.outcome) {
    case O::kDone: return PromptMessage("cal.success");
    case O::kNothingWritten: return PromptMessage("cal.all_zero");
    case O::kVoltageFailed: return PromptMessage("cal.voltage_failed");
    case O::kTemperatureFailed: return PromptMessage("cal.temperature_failed");
    case O::kIdleFailed: return PromptMessage("cal.idle_failed");
    case O::kChargeFailed: return PromptMessage("cal.charge_failed");
    case O::kDischargeFailed: return PromptMessage("cal.discharge_failed");
    case O::kEnterFailed:
    case O::kCheckFailed: return ErrorMessage("control.enter_failed");
    // The board did not answer the read of its present current.
    case O::kNoCurrentReading: return ErrorMessage("poll.status.20");
    case O::kRefused: {
      MaintenanceMessage m = ErrorMessage(report.refusal ? report.refusal : "cal.unknown_error");
      // When the refusal came after a current reading, the message takes the capitalized error
      // title.
      if (report.currentRead) m.titleKey = "title.error_caps";
      return m;
    }
    case O::kPortBusy:
    case O::kPortError: return SessionMessage(BoardJobKind::kCalibration, result.outcome);
    case O::kCancelled: return PromptMessage("job.cancelled_setting");
    // kLeaveFailed has no text of its own and ends with the unknown-error prompt below.
    case O::kLeaveFailed: break;
  }
  return PromptMessage("cal.unknown_error");
}

std::string CalibrationTemperatureText(uint16_t raw) { return TemperatureText(raw); }

std::string CalibrationCellText(const PackStatus& status, size_t cell) {
  // Cells beyond those the status shows give empty text.
  if (cell >= ShownCells(status)) return {};
  return MillivoltText(status.cellVoltage[cell]);
}

std::string CalibrationNtcText(const PackStatus& status, size_t probe) {
  // ntcCount is clamped, so at most kMaxProbes probes get text.
  const size_t shown = status.ntcCount > kMaxProbes ? kMaxProbes : status.ntcCount;
  if (probe >= shown) return {};
  return CalibrationTemperatureText(status.ntcTemperature[probe]);
}

}  // namespace mt
