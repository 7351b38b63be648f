#pragma once
// Calibration: the technician gives the board the true cell voltages,
// temperatures and currents read off a reference meter; the board corrects
// its own measurement. One step = enter the setting mode, check that the
// board answers in it (register 0x2E), write the references, leave storing.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/comm/cancel_token.h"
#include "core/comm/registers.h"
#include "core/comm/temperature.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/maintenance_port.h"
#include "core/monitoring/pack_status.h"

namespace mt {

// Sensors 1 to 4 take reference rows NTC1.. in order; rows NTC5 to NTC8 are
// shown on the page but not written.
inline constexpr uint16_t kNtcSelectionMask = 0x0F;
inline constexpr size_t kNtcReferenceRows = 8;
// The current references go to the board in 10 mA as 16 bits: above this
// they would arrive cut short. A cell reference goes as 16 bits of mV.
inline constexpr uint32_t kMaxReferenceCurrentMa = 655359;
inline constexpr uint32_t kMaxCellReferenceMv = 0xFFFF;

// Which calibration a step carries out (the page's pending step values).
enum CalibrationStep : int {
  kCalibrateVoltageTemperature = 0,
  kCalibrateIdleCurrent = 41,
  kCalibrateChargeCurrent = 42,
  kCalibrateDischargeCurrent = 43,
};

// How a step ended. The values are the page's outcome codes where it has
// one (a cell write failure is code 1..32, the cell's number, kept in
// `failedCell`); the tool's own outcomes lie beyond 255.
enum class [[nodiscard]] CalibrationOutcome : int {
  kDone = 0,
  kVoltageFailed = 1,  // a cell write failed: the code is the cell number
  kTemperatureFailed = 40,
  kIdleFailed = 41,
  kChargeFailed = 42,
  kDischargeFailed = 43,
  kLeaveFailed = 255,
  kEnterFailed = 256,  // the board did not take the setting mode
  kCheckFailed = 257,  // it took it but did not answer the check read (left without storing)
  kPortError = 258,
  kPortBusy = 259,
  kCancelled = 260,  // stopped before the store: the setting mode was left without storing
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
};

struct [[nodiscard]] CalibrationResult {
  CalibrationOutcome outcome = CalibrationOutcome::kDone;
  int failedCell = 0;  // with kVoltageFailed: the last cell whose write failed (1..32)
  int writes = 0;      // calibration writes attempted
  TransactionFailure failure{};  // the last transaction that failed
  constexpr operator CalibrationOutcome() const { return outcome; }
};

// The page's outcome code of a result: 0, the cell number, 40..43, 255, or
// the tool's own code beyond 255.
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

// Before a charge or discharge current step (kCalibrateChargeCurrent or
// kCalibrateDischargeCurrent), as the page does it: the reference is checked
// first, then the pack's present current is read (register 0x03, the basic
// information block) and the step is checked against it. Nothing is written.
struct [[nodiscard]] CurrentPreCheck {
  bool answered = false;          // the board answered the read (false also when the reference was refused first)
  int actualCurrentMa = 0;        // the pack's current (negative while discharging)
  const char* refusal = nullptr;  // nullptr: the step may run; else the key of the text to show
  TransactionFailure failure{};   // why the read failed
  bool cancelled = false;         // the token was cancelled before the read
};
// The reference alone, before any traffic: nullptr or the refusal key.
const char* CheckCurrentReference(int step, uint32_t referenceMa);
CurrentPreCheck PreCheckCurrentCalibration(SerialLink& port, uint8_t address, int step, uint32_t referenceMa,
                                           const CancelToken* cancel = nullptr);

// Runs one calibration step over an open line. When the board takes the
// setting mode but does not answer the check read, the step leaves the
// setting mode without storing and reports it. The token is checked before
// the enter and between the writes; cancelled after the enter, the step
// leaves without storing what it wrote.
CalibrationResult RunCalibration(SerialLink& port, uint8_t address, int step, const CalibrationReferences& refs,
                                 const CancelToken* cancel = nullptr);

// The message the step ends with.
MaintenanceMessage CalibrationMessage(const CalibrationResult& result);

// The live column of the page: "%dmV" for cells below the count, "%0.1fC"
// for temperatures (empty beyond the counts), "Actual current" as "%d".
std::string CalibrationCellText(const PackStatus& status, size_t cell);
std::string CalibrationNtcText(const PackStatus& status, size_t probe);
std::string CalibrationTemperatureText(uint16_t raw);

}  // namespace mt
