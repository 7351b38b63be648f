/*
 * Formats a PackStatus into the pack page's strings: the summary, one cell row at a time, probe
 * temperatures and the fifth column's name-value lines. Raw fields are masked to their 16 or 8
 * board bits before the shared unit formatters run. The hardware text becomes UTF-8 byte by byte,
 * and the clock's BCD bytes are shown by printing them in hexadecimal.
 */
#include "core/monitoring/pack_view.h"

#include "core/text/catalogue.h"
#include "core/text/printf.h"
#include "core/text/units.h"

#include <cstdio>

namespace mt {
namespace {

// BCD byte printed in hexadecimal shows its decimal digits.
std::string Hex2(unsigned value) { return Printf("%02x", value & 0xFF); }

// Values from 0x80 upward get the two-byte UTF-8 form; for example, byte 0xE9 becomes 0xC3 0xA9.
// The only caller passes single bytes, so no longer form is needed.
void AppendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

std::string HardwareDisplayText(const PackStatus& s) {
  std::string text;
  const size_t n = s.hardwareVersionLength < kMaxHardwareText ? s.hardwareVersionLength : kMaxHardwareText;
  for (size_t i = 0; i < n; ++i) {
    const unsigned b = s.hardwareVersion[i];
    // The text ends at the first NUL, even when the recorded length runs further.
    if (b == 0) break;
    if (b < 0x20 || b == 0x7F) {
      text.push_back('?');
    } else {
      AppendUtf8(text, b);
    }
  }
  return text;
}

PackSummaryView MakePackSummaryView(const PackStatus& s) {
  PackSummaryView v;
  v.totalVoltage = PackVoltageText(s.totalVoltage & 0xFFFF);
  v.current = CurrentText(SignedCurrent(s.current));
  // Both extremes start at cell 1's stored voltage, so with no cells the difference is 0.
  uint16_t highest = s.cellVoltage[0];
  uint16_t lowest = s.cellVoltage[0];
  for (size_t i = 0; i < ShownCells(s); ++i) {
    if (s.cellVoltage[i] > highest) highest = s.cellVoltage[i];
    if (s.cellVoltage[i] < lowest) lowest = s.cellVoltage[i];
  }
  v.highestCell = CellVoltageText(highest);
  v.lowestCell = CellVoltageText(lowest);
  v.differenceMv = highest - lowest;
  v.difference = MillivoltText(v.differenceMv);
  v.averageCell = FormatQuantity(Quantity::kCellVoltage, AverageCellMv(s) * 0.001);
  v.cycles = static_cast<int>(s.cycleCount & 0xFFFF);
  v.nominalMah = CapacityMah(s.nominalCapacity);
  v.remainingMah = CapacityMah(s.remainingCapacity);
  v.nominalCapacity = CapacityText(s.nominalCapacity & 0xFFFF);
  v.remainingCapacity = CapacityText(s.remainingCapacity & 0xFFFF);
  char text[32];
  // Only the low byte is shown, as two hex digits: 0x21 prints "21".
  std::snprintf(text, sizeof text, "%02X", s.softwareVersion & 0xFF);
  v.softwareVersion = text;
  const PackedDate date = UnpackDate(s.productionDate);
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year, date.month, date.day);
  v.productionDate = text;
  v.hardwareInfo = HardwareDisplayText(s);
  return v;
}

CellRowView MakeCellRow(const PackStatus& s, size_t cell, Language lang) {
  CellRowView row;
  row.number = std::to_string(cell + 1);
  // The index wraps at 32 so the array read stays in bounds. The balance bit is tested only below
  // 32, because shifting a 32-bit value by 32 or more is undefined.
  row.voltage = FormatNumber(Quantity::kCellVoltage, CellVolts(s.cellVoltage[cell % kMaxCells]));
  row.balance = cell < 32 && ((s.balanceStatus >> cell) & 1) ? std::string(Tr("pack.balance.on", lang)) : "";
  return row;
}

std::string ProbeText(uint16_t raw) { return FormatNumber(Quantity::kTemperature, Celsius(raw)); }

std::string BoardClockText(const PackStatus& s) {
  const auto& c = s.clock;  // s, min, h, day, month, year - 2000
  // Hours keep only bits 0 to 5. Each BCD byte printed in hex shows its decimal digits, so an hour
  // byte of 0x15 prints "15".
  return "20" + Hex2(c[5]) + "-" + Hex2(c[4]) + "-" + Hex2(c[3]) + " " + Hex2(c[2] & 0x3F) + ":" + Hex2(c[1]) + ":" +
         Hex2(c[0]);
}

std::array<std::string, kOtherColumnRows> OtherColumnTexts(const PackStatus& s, bool readRtc, Language lang) {
  std::array<std::string, kOtherColumnRows> rows;
  auto named = [lang](const char* key, const std::string& value) { return std::string(Tr(key, lang)) + "  " + value; };
  rows[0] = named("pack.other.air", TemperatureText(s.ambientTemperature));
  rows[1] = named("pack.other.pcb", TemperatureText(s.pcbTemperature));
  // Row 2 holds the clock only when readRtc is set; rows 3 to 9 always stay empty.
  if (readRtc) rows[2] = named("pack.other.time", BoardClockText(s));
  return rows;
}

}  // namespace mt
