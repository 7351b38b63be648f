/*
 * Turns values into the text shown on screen. A per-quantity table gives each Quantity its unit
 * symbol and decimal count. FormatNumber prints the magnitude with those decimals and then adds a
 * true minus sign, and FormatQuantity and FormatDifference append the unit after one space. The
 * raw-unit helpers at the end scale a board's integers into the quantity's unit before formatting.
 * HeadingWithUnit and CanonicalUnit bring headings and unit spellings read from elsewhere into one
 * form.
 */
#include "core/text/units.h"

#include <array>
#include <cmath>

#include "core/text/printf.h"

namespace mt {
namespace {

// InfoOf indexes this table by the enum's value, so the rows must stay in the enum's order. The
// static_assert below checks only the count, not the order.
constexpr QuantityInfo kQuantities[] = {
    {Quantity::kPackVoltage, "V", 2},     {Quantity::kCellVoltage, "V", 3},
    {Quantity::kMillivolts, "mV", 0},     {Quantity::kCurrent, "A", 2},
    {Quantity::kMilliamps, "mA", 0},      {Quantity::kCapacity, "Ah", 2},
    {Quantity::kMilliampHours, "mAh", 0}, {Quantity::kTemperature, "\u00B0C", 1},
    {Quantity::kPercent, "%", 0},         {Quantity::kHours, "h", 0},
    {Quantity::kSeconds, "s", 0},         {Quantity::kStopwatch, "s", 1},
    {Quantity::kMilliseconds, "ms", 0},
    {Quantity::kMicroseconds, "\u00B5s", 0}, {Quantity::kResistance, "m\u03A9", 1},
};
static_assert(std::size(kQuantities) == static_cast<size_t>(Quantity::kCount), "one row per quantity");

constexpr std::string_view kMinus = "\u2212";  // the minus sign, not a hyphen

// Other spellings of a unit the boards' tools have used, and the symbol.
struct Spelling {
  std::string_view written;
  std::string_view symbol;
};
constexpr Spelling kSpellings[] = {
    {"S", "s"}, {"mR", "m\u03A9"}, {"C", "\u00B0C"}, {"`C", "\u00B0C"}, {"us", "\u00B5s"}, {"\u00B0", "\u00B0C"},
};

}  // namespace

const QuantityInfo& InfoOf(Quantity quantity) {
  const auto index = static_cast<size_t>(quantity);
  // An out-of-range value, kCount included, falls back to the first row (pack voltage) instead of
  // reading past the table.
  return kQuantities[index < std::size(kQuantities) ? index : 0];
}

std::string_view UnitSymbol(Quantity quantity) { return InfoOf(quantity).unit; }

std::string FormatNumber(Quantity quantity, double value) {
  const int decimals = InfoOf(quantity).decimals;
  // The magnitude is printed first and the sign is added afterwards. That lets the sign be U+2212
  // and lets it be dropped when the rounded text is all zeros. For a cell voltage, -0.004 prints
  // "0.004" and becomes "−0.004", while -0.0004 prints "0.000" and stays unsigned.
  std::string text = Printf("%.*f", decimals, std::fabs(value));
  // The sign only where the shown number is not zero ("−0.00" reads as a fault).
  const bool zero = text.find_first_not_of("0.") == std::string::npos;
  if (value < 0 && !zero) text.insert(0, kMinus);
  return text;
}

std::string FormatQuantity(Quantity quantity, double value) {
  return FormatNumber(quantity, value) + " " + std::string(UnitSymbol(quantity));
}

std::string FormatDifference(Quantity quantity, double value) {
  std::string number = FormatNumber(quantity, value);
  // For a negative value the text already carries the minus from FormatNumber. A positive value
  // gets "+" only if it shows a nonzero digit: 0.4 as millivolts (0 decimals) prints "0" and gets
  // no sign.
  const bool zero = number.find_first_not_of("0.") == std::string::npos;
  if (value > 0 && !zero) number.insert(0, "+");
  return number + " " + std::string(UnitSymbol(quantity));
}

std::string ScreenNumber(std::string_view number) {
  // Only a leading hyphen followed directly by a digit is swapped, so "-1.01" becomes "−1.01"
  // while "-", "-.5" and "--5" come back unchanged.
  if (number.size() < 2 || number[0] != '-' || number[1] < '0' || number[1] > '9') return std::string(number);
  return std::string(kMinus) + std::string(number.substr(1));
}

std::string HeadingWithUnit(std::string_view heading, Quantity quantity) {
  std::string_view name = heading;
  // A unit already named at the end, in ASCII or full-width brackets.
  for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"(", ")"}, {"\uFF08", "\uFF09"}}) {
    // Only a closing bracket at the very end counts, and the last opening bracket before it is cut
    // off with it. The at > 0 test keeps a heading such as "(V)", which is nothing but a bracketed
    // unit, from being emptied. ASCII brackets are tried before full-width ones, and the first
    // pair that matches ends the loop.
    if (name.size() > close.size() && name.substr(name.size() - close.size()) == close) {
      const size_t at = name.rfind(open);
      if (at != std::string_view::npos && at > 0) {
        name = name.substr(0, at);
        break;
      }
    }
  }
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name) + " (" + std::string(UnitSymbol(quantity)) + ")";
}

std::string_view CanonicalUnit(std::string_view unit) {
  // The match is exact and case-sensitive. A match returns a view of a static literal. Otherwise
  // the caller's own view comes back, which lives only as long as the caller's text.
  for (const Spelling& s : kSpellings)
    if (s.written == unit) return s.symbol;
  return unit;
}

// Millivolts times 0.001 gives volts: 3385 becomes "3.385 V".
std::string CellVoltageText(uint16_t millivolts) { return FormatQuantity(Quantity::kCellVoltage, millivolts * 0.001); }
std::string PackVoltageText(uint32_t tenMillivolts) {
  return FormatQuantity(Quantity::kPackVoltage, static_cast<double>(tenMillivolts) * 0.01);
}
std::string CurrentText(int32_t tenMilliamps) { return FormatQuantity(Quantity::kCurrent, tenMilliamps * 0.01); }
std::string CapacityText(uint32_t tenMilliampHours) {
  return FormatQuantity(Quantity::kCapacity, static_cast<double>(tenMilliampHours) * 0.01);
}
std::string TemperatureText(uint16_t deciKelvin) {
  // Board temperatures are in tenths of a kelvin, so subtracting 2731 gives tenths of a degree
  // Celsius: 2992 gives 261, shown as "26.1 °C". The int cast lets readings below 2731 go negative
  // instead of wrapping.
  return FormatQuantity(Quantity::kTemperature, (static_cast<int>(deciKelvin) - 2731) * 0.1);
}
std::string MillivoltText(int32_t millivolts) { return FormatQuantity(Quantity::kMillivolts, millivolts); }
std::string PercentText(int32_t percent) { return FormatQuantity(Quantity::kPercent, percent); }
std::string SecondsText(int64_t seconds) { return FormatQuantity(Quantity::kSeconds, static_cast<double>(seconds)); }
std::string StopwatchText(int64_t milliseconds) {
  // Truncated, as a stopwatch shows it: 0.99 s has not yet reached 1.0 s.
  return FormatQuantity(Quantity::kStopwatch, static_cast<double>(milliseconds / 100) / 10.0);
}

}  // namespace mt
