#pragma once
// The board's registers by name: every register number the tool reads or
// writes, and the simulated board answers, is named here once. What each
// register holds is described where it is decoded or encoded; the parameter
// registers' file keys, units and page fields are in the register map table
// (core/parameters/register_map.cpp).
#include <cstdint>

namespace mt {

// ---- command registers (WriteWord) and the values they take ----
inline constexpr uint8_t kRegEnterSetting = 0x00;
inline constexpr uint16_t kEnterSettingValue = 0x6B2E;
inline constexpr uint8_t kRegLeaveSetting = 0x01;
inline constexpr uint16_t kLeaveAndStore = 0x2828;
inline constexpr uint16_t kLeaveWithoutStoring = 0x0000;
inline constexpr uint8_t kRegEnterBootLoader = 0x02;
inline constexpr uint16_t kEnterBootLoaderValue = 0x4D71;
// Register 0x00 read: the board's front-end chip type.
inline constexpr uint8_t kRegChipType = 0x00;

// ---- status registers (ReadBlock), read by the polling cycle ----
inline constexpr uint8_t kRegBasicInfo = 0x03;       // voltages, current, capacities, states, temperatures
inline constexpr uint8_t kRegCellVoltages = 0x04;
inline constexpr uint8_t kRegHardwareVersion = 0x05;  // counted text
inline constexpr uint8_t kRegClock = 0x06;           // six BCD bytes (boards with a clock)
inline constexpr uint8_t kRegBoardClock = 0xE3;      // clock write: count 6, six BCD bytes

// ---- board settings and the history log ----
inline constexpr uint8_t kRegHourCount = 0x06;  // the same register on boards with an hour counter
inline constexpr uint8_t kRegPasswords = 0x07;
inline constexpr uint8_t kRegHistorySummary = 0x07;  // read: record count
inline constexpr uint8_t kRegHistoryRecord = 0x08;
inline constexpr uint8_t kRegRs485Protocol = 0x0A;
inline constexpr uint8_t kRegCanProtocol = 0x0B;
inline constexpr uint8_t kRegInverterLimits = 0x0C;
inline constexpr uint8_t kRegHistoryClear = 0xE4;
inline constexpr uint16_t kHistoryClearValue = 0x5AA5;

// ---- the parameter set ----
inline constexpr uint8_t kRegParamFirst = 0x10;   // 0x10..0x2B, then 0x2C..0x35
inline constexpr uint8_t kRegParamBaseLast = 0x2B;
inline constexpr uint8_t kRegManufactureDate = 0x15;
inline constexpr uint8_t kRegConfigFirst = 0x2C;  // 0x2C..0x35: configuration words
inline constexpr uint8_t kRegSenseResistor = 0x2C;
inline constexpr uint8_t kRegFunctionBits = 0x2D;  // the eleven function switches
inline constexpr uint8_t kRegNtcConfig = 0x2E;     // stored as 0; also the calibration's check read
inline constexpr uint8_t kRegCellCount = 0x2F;     // cells in series
inline constexpr uint8_t kRegConfigLast = 0x35;
inline constexpr uint8_t kRegHardCellOverVoltage = 0x36;
inline constexpr uint8_t kRegHardCellUnderVoltage = 0x37;
inline constexpr uint8_t kRegSplitFirst = 0x38;    // 0x38..0x3F: two 8-bit values each
inline constexpr uint8_t kRegHardProtection = 0x38;  // coded bytes (chip-dependent layout)
inline constexpr uint8_t kRegHardDelays = 0x39;      // high: coded delays; low: short-circuit release
inline constexpr uint8_t kRegParamLast = 0x3F;
inline constexpr uint8_t kRegExtraFirst = 0x60;   // ambient, board and alarm words
inline constexpr uint8_t kRegExtraLast = 0x86;
inline constexpr uint8_t kRegManufacturer = 0xA0;
inline constexpr uint8_t kRegDeviceName = 0xA1;
inline constexpr uint8_t kRegBarCode = 0xA2;
inline constexpr uint8_t kRegReserved = 0xAA;     // read only, never shown or written

// ---- calibration (in the setting mode) ----
inline constexpr uint8_t kRegCalibrationCheck = kRegNtcConfig;
inline constexpr uint8_t kRegIdleCurrentCalibration = 0xAD;
inline constexpr uint8_t kRegChargeCurrentCalibration = 0xAE;
inline constexpr uint8_t kRegDischargeCurrentCalibration = 0xAF;
inline constexpr uint8_t kRegCellCalibration = 0xB0;  // + (cell - 1), cells 1..32
inline constexpr uint8_t kRegNtcCalibration = 0xD0;   // + sensor
inline constexpr uint8_t kRegAmbientCalibration = 0xDE;
inline constexpr uint8_t kRegPcbCalibration = 0xDF;

// ---- direct commands (in the setting mode) ----
inline constexpr uint8_t kRegRemainingCapacity = 0xE0;
inline constexpr uint8_t kRegMosControl = 0xE1;
inline constexpr uint8_t kRegBalanceControl = 0xE2;

}  // namespace mt
