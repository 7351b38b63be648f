#pragma once
// Calibration: the technician gives the board the true cell voltages,
// temperatures and currents read off a reference meter; the board corrects
// its own measurement. One step = enter the setting mode, check that the
// board answers in it (register 0x2E), write the references, leave storing.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/comm/board_job.h"
#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/registers.h"
#include "core/comm/temperature.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/maintenance_port.h"
#include "core/monitoring/pack_status.h"
#include "core/text/language.h"

namespace mt {

// Sensors 1 to 4 take reference rows NTC1.. in order; rows NTC5 to NTC8 are
// shown on the page but not written.
inline constexpr uint16_t kNtcSelectionMask = 0x0F;
inline constexpr size_t kNtcReferenceRows = 8;
// The current references go to the board in 10 mA as 16 bits: above this
// they would arrive cut short. A cell reference goes as 16 bits of mV.
inline constexpr uint32_t kMaxReferenceCurrentMa = 655359;
inline constexpr uint32_t kMaxCellReferenceMv = 0xFFFF;

// Which calibration a step carries out.
enum class CalibrationStep : uint8_t {
  kVoltageTemperature,  // the cell voltages and temperatures typed in
  kIdleCurrent,         // zero current
  kChargeCurrent,
  kDischargeCurrent,
};

// How a step ended.
enum class [[nodiscard]] CalibrationOutcome : uint8_t {
  kDone,
  kNothingWritten,     // every reference was empty: nothing to calibrate (the mode was left storing)
  kVoltageFailed,      // a cell write failed (the failure names its register)
  kTemperatureFailed,
  kIdleFailed,
  kChargeFailed,
  kDischargeFailed,
  kLeaveFailed,        // the store at the end was not taken
  kEnterFailed,        // the board did not take the setting mode
  kCheckFailed,        // it took it but did not answer the check read (left without storing)
  kNoCurrentReading,   // a current step: the board did not answer the read of its present current
  kRefused,            // a current step: the reference or the present current rules it out (nothing written)
  kPortBusy,
  kPortError,
  kCancelled,          // stopped before the store: the setting mode was left without storing
};
// The failure is the last transaction that failed (for kVoltageFailed the
// cell's register 0xB0 + cell - 1).
using CalibrationResult = Result<CalibrationOutcome>;

// What a step reports besides its outcome.
struct CalibrationReport {
  int writes = 0;                 // calibration writes attempted
  bool currentRead = false;       // a current step read the pack's present current
  int actualCurrentMa = 0;        // that current (negative while discharging)
  const char* refusal = nullptr;  // with kRefused: the key of the text to show
};

// What the technician typed. A cell reference of 0 means none; an empty
// temperature field (nullopt) is not written, a field holding 0 is.
struct CalibrationReferences {
  std::array<uint32_t, kMaxCells> cellMv{};
  std::array<std::optional<int32_t>, kNtcReferenceRows> ntcTenths{};  // 0.1 °C
  std::optional<int32_t> ambientTenths;
  std::optional<int32_t> pcbTenths;
  uint32_t chargeMa = 0;
  uint32_t dischargeMa = 0;
  // The zero-current step: the technician has accepted the pack's present
  // current as the zero (a load or charger known to be on it), so the step
  // does not read and weigh it first.
  bool currentAtZeroAccepted = false;
};

// The page's outcome code of a result, as the page and bmsctl's JSON
// ("outcome") have always shown it: 0 done (or nothing written), the cell
// number of a failed cell write, 40 to 43 a failed temperature or current
// write, 255 the store not taken, and the tool's own codes 256 to 262
// beyond. Mapped here once, for display only.
int CalibrationCode(const CalibrationResult& result);

// A reference temperature field: the integer part and one digit after the
// point, in tenths of °C, with the sign of the text ("-12.5" -> -125, "25" ->
// 250; further digits are ignored). False for text that is not such a number
// or whose value + 273.1 °C does not fit the board's 16-bit register.
bool ParseReferenceTemperature(std::string_view text, int32_t& tenths);

// The current step's pre-checks against the page's "Actual current" (mA,
// negative while discharging). nullptr when the step may run, else the key
// of the refusal text (title "title.error_caps", error icon).
const char* CheckChargeCalibration(uint32_t chargeMa, int actualCurrentMa);
const char* CheckDischargeCalibration(uint32_t dischargeMa, int actualCurrentMa);
// "Actual current" from a status record: signed current × 10 mA.
inline int ActualCurrentMa(const PackStatus& status) { return SignedCurrent(status.current) * 10; }

// The register a current step reads its present current from (the basic
// information block).
inline constexpr uint8_t kRegPresentCurrent = kRegBasicInfo;
// The reference of a current step alone, before any traffic: nullptr or the
// refusal key (the zero-current step has none).
const char* CheckCurrentReference(CalibrationStep step, uint32_t referenceMa);
// The zero-current step takes the pack's present current as zero: a pack
// that carries more than this (a load or a charger still connected) would
// leave the board measuring that much off.
inline constexpr int kIdleCurrentToleranceMa = 100;
// "cal.idle_with_current" (its {current} the pack's current) when the pack
// carries more than the tolerance either way, else nullptr.
const char* CheckIdleCalibration(int actualCurrentMa);
// Its text, with the current as "-1.50 A".
std::string IdleCurrentText(int actualCurrentMa, Language lang);

// Runs one calibration step over an open line. When the board takes the
// setting mode but does not answer the check read, the step leaves the
// setting mode without storing and reports it. The token is checked before
// the enter and between the writes; cancelled after the enter, the step
// leaves without storing what it wrote.
CalibrationResult RunCalibration(SerialLink& port, uint8_t address, CalibrationStep step,
                                 const CalibrationReferences& refs, const CancelToken* cancel = nullptr,
                                 CalibrationReport* report = nullptr);
// A whole step as the page and bmsctl run it, over an open line: before a
// current step the reference is checked, then the pack's present current is
// read (register 0x03) and the step checked against it (kRefused or
// kNoCurrentReading, nothing written; the zero-current step is refused with
// "cal.idle_with_current" while the pack carries current, unless the
// references say the technician accepted it); then RunCalibration.
CalibrationResult RunCalibrationStep(SerialLink& port, uint8_t address, CalibrationStep step,
                                     const CalibrationReferences& refs, const CancelToken* cancel = nullptr,
                                     CalibrationReport* report = nullptr);
// The same as a job: through the board-job runner
// (SessionFor(BoardJobKind::kCalibration, link)).
CalibrationResult CalibrateBoard(const SessionSettings& session, uint8_t address, CalibrationStep step,
                                 const CalibrationReferences& refs, const JobHooks& hooks = {},
                                 CalibrationReport* report = nullptr);

// The message the step ends with.
MaintenanceMessage CalibrationMessage(const CalibrationResult& result, const CalibrationReport& report = {});

// The live column of the page, with units (core/text/units.h): "3290 mV"
// for cells below the count, "24.8 °C" for temperatures (empty beyond the
// counts).
std::string CalibrationCellText(const PackStatus& status, size_t cell);
std::string CalibrationNtcText(const PackStatus& status, size_t probe);
std::string CalibrationTemperatureText(uint16_t raw);

}  // namespace mt
