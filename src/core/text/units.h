#pragma once
// Values shown to a person, in one form wherever they appear (every page of
// the app, bmsctl's human output): each quantity with its unit and its
// decimals, one space between the number and the unit ("3.385 V",
// "26.1 °C", "−1.50 A", "100.00 Ah", "17 mV", "250 µs", "5 s", "75 %"),
// and a true minus sign. Tables put the unit in the column heading
// ("Voltage (V)") and the bare number in the cells.
//
// Not for files or JSON: the live log, the history export, .fig files and
// JSON numbers keep their own fixed forms.
#include <cstdint>
#include <string>
#include <string_view>

namespace mt {

enum class Quantity : uint8_t {
  kPackVoltage,    // V, 2 decimals
  kCellVoltage,    // V, 3 decimals
  kMillivolts,     // mV, whole
  kCurrent,        // A, 2 decimals
  kMilliamps,      // mA, whole
  kCapacity,       // Ah, 2 decimals
  kMilliampHours,  // mAh, whole
  kTemperature,    // °C, 1 decimal
  kPercent,        // %, whole
  kHours,          // h, whole
  kSeconds,        // s, whole
  kStopwatch,      // s, 1 decimal: a time running on screen
  kMilliseconds,   // ms, whole
  kMicroseconds,   // µs, whole
  kResistance,     // mΩ, 1 decimal
  kCount,
};

struct QuantityInfo {
  Quantity quantity;
  const char* unit;  // UTF-8 symbol
  int decimals;
};

// The table of every quantity's unit and decimals.
const QuantityInfo& InfoOf(Quantity quantity);
std::string_view UnitSymbol(Quantity quantity);

// The number alone, in the quantity's decimals ("3.385", "−1.50"). A value
// that rounds to zero carries no sign.
std::string FormatNumber(Quantity quantity, double value);
// The number with its unit ("3.385 V", "−1.50 A").
std::string FormatQuantity(Quantity quantity, double value);
// A difference with its unit and always its sign ("+12 mV", "−1.1 °C"); a
// difference that rounds to zero has none ("0 mV").
std::string FormatDifference(Quantity quantity, double value);
// A number as a file carries it ("-1.01", the hyphen-minus) in the
// screen's form ("−1.01"); any other text as given.
std::string ScreenNumber(std::string_view number);
// A table heading with the quantity's unit: "Voltage" -> "Voltage (V)". A
// unit the heading already names in brackets at its end ("总电压(V)",
// "Temp(C)") is replaced, so every heading reads the same way.
std::string HeadingWithUnit(std::string_view heading, Quantity quantity);
// A unit symbol as the tool writes it, for a unit given in another spelling
// ("S" -> "s", "mR" -> "mΩ", "C" -> "°C", "us" -> "µs"); other text as given.
std::string_view CanonicalUnit(std::string_view unit);

// The board's raw units, shown.
std::string CellVoltageText(uint16_t millivolts);         // "3.385 V"
std::string PackVoltageText(uint32_t tenMillivolts);      // "53.93 V"
std::string CurrentText(int32_t tenMilliamps);            // "−1.50 A"
std::string CapacityText(uint32_t tenMilliampHours);      // "100.00 Ah"
std::string TemperatureText(uint16_t deciKelvin);         // "26.1 °C" (0.1 K, offset 2731)
std::string MillivoltText(int32_t millivolts);            // "17 mV"
std::string PercentText(int32_t percent);                 // "75 %"
std::string SecondsText(int64_t seconds);                 // "5 s"
std::string StopwatchText(int64_t milliseconds);          // "12.3 s" (truncated to tenths)

}  // namespace mt
