/*
 * Converts a register 0x08 record between its 68 bytes and a HistoryRecord, and builds the texts
 * of the history list and of the old all-packs list. DecodeHistoryRecord and EncodeHistoryRecord
 * share one layout: two leading bytes, the record number, the type, a packed date, hour, minute
 * and second, twelve big-endian words, three single bytes, then the extra bytes. HistoryRowTexts
 * formats a record into the sixteen column texts that HistoryList::Add inserts in record-number
 * order. The column tables pair each heading's catalogue key with its width, in the same order as
 * the row arrays.
 */
#include "core/maintenance/history_record.h"

#include <algorithm>
#include <cstdio>

#include "core/comm/byte_order.h"
#include "core/text/catalogue.h"
#include "core/text/printf.h"
#include "core/text/units.h"

namespace mt {
namespace {

// Sixteen entries, one per index of HistoryRow, so column n's heading matches row[n] of
// HistoryRowTexts.
constexpr ListColumn kHistoryColumnTable[kHistoryColumns] = {
    {"history.col.0", 50},  {"history.col.1", 150}, {"history.col.2", 150}, {"history.col.3", 70},
    {"history.col.4", 70},  {"history.col.5", 70},  {"history.col.6", 70},  {"history.col.7", 70},
    {"history.col.8", 70},  {"history.col.9", 70},  {"history.col.10", 90}, {"history.col.11", 90},
    {"history.col.12", 70}, {"history.col.13", 70}, {"history.col.14", 65}, {"history.col.15", 78},
};

// Nineteen entries, one per index of LegacyPackRow filled by LegacyPackRowTexts.
constexpr ListColumn kLegacyColumnTable[kLegacyPackColumns] = {
    {"packs.col.0", 50},  {"packs.col.1", 70},  {"packs.col.2", 70},  {"packs.col.3", 70},  {"packs.col.4", 70},
    {"packs.col.5", 70},  {"packs.col.6", 70},  {"packs.col.7", 70},  {"packs.col.8", 70},  {"packs.col.9", 70},
    {"packs.col.10", 70}, {"packs.col.11", 70}, {"packs.col.12", 70}, {"packs.col.13", 70}, {"packs.col.14", 70},
    {"packs.col.15", 70}, {"packs.col.16", 60}, {"packs.col.17", 60}, {"packs.col.18", 60},
};

std::string Text(const std::string& key, Language lang) { return std::string(Tr(key, lang)); }

std::string Hex4(uint16_t value) { return Printf("%04X", static_cast<unsigned>(value)); }
// The list's (and the export's) form of a temperature: the number alone.
std::string TemperatureNumber(uint16_t raw) { return Printf("%0.1f", Celsius(raw)); }


// Appends the catalogue text of prefix plus bit number for each set bit, bit 0 first and with no
// separator; a zero word gives an empty string.
std::string BitNames(const char* prefix, uint16_t word, Language lang) {
  std::string text;
  for (int bit = 0; bit < 16; ++bit) {
    if ((word >> bit) & 1u) text += Text(std::string(prefix) + std::to_string(bit), lang);
  }
  return text;
}

}  // namespace

HistoryRecord DecodeHistoryRecord(std::span<const uint8_t> data) {
  std::array<uint8_t, kHistoryRecordBytes> d{};
  // Data longer than 68 bytes is cut off, so a long reply never overruns the record.
  std::copy_n(data.begin(), std::min(data.size(), d.size()), d.begin());
  HistoryRecord r;
  r.number = ReadBe16(&d[2]);
  r.type = d[4];
  // d[5] holds the year offset in its top seven bits and month bit 3 in bit 0; d[6] holds the low
  // three month bits on top and the day in the low five. Year offset 24, month 11, day 15 arrive
  // as 49 and 111.
  r.year = (d[5] >> 1) + 2000;
  r.month = ((d[5] & 1) << 3) | (d[6] >> 5);
  r.day = d[6] & 0x1F;
  r.hour = d[7];
  r.minute = d[8];
  r.second = d[9];
  r.packVoltage = ReadBe16(&d[10]);
  r.current = ReadBe16(&d[12]);
  r.remaining = ReadBe16(&d[14]);
  r.fullCapacity = ReadBe16(&d[16]);
  r.protection = ReadBe16(&d[18]);
  r.alarm = ReadBe16(&d[20]);
  r.highestTemperature = ReadBe16(&d[22]);
  r.lowestTemperature = ReadBe16(&d[24]);
  r.ambientTemperature = ReadBe16(&d[26]);
  r.pcbTemperature = ReadBe16(&d[28]);
  r.highestCell = ReadBe16(&d[30]);
  r.lowestCell = ReadBe16(&d[32]);
  r.highestCellNumber = d[34];
  r.lowestCellNumber = d[35];
  r.mosState = d[36];
  // The 31 bytes from offset 37 are kept unread so that encoding the record gives them back.
  std::copy_n(d.begin() + kHistoryRecordShownBytes, kHistoryRecordExtraBytes, r.extra.begin());
  return r;
}

std::vector<uint8_t> EncodeHistoryRecord(const HistoryRecord& r) {
  std::vector<uint8_t> d;
  d.reserve(kHistoryRecordBytes);
  // The two leading bytes, which decoding skips, go out as zero.
  AppendBe16(d, 0);
  AppendBe16(d, r.number);
  d.push_back(r.type);
  // The year offset is masked to seven bits, so a year beyond 2127 wraps.
  d.push_back(static_cast<uint8_t>(((r.year - 2000) & 0x7F) * 2 + ((r.month >> 3) & 1)));
  d.push_back(static_cast<uint8_t>((r.month & 7) * 32 + (r.day & 0x1F)));
  d.push_back(static_cast<uint8_t>(r.hour));
  d.push_back(static_cast<uint8_t>(r.minute));
  d.push_back(static_cast<uint8_t>(r.second));
  // The same twelve words, in the same order, that decoding reads from offsets 10 to 32.
  for (uint16_t w : {r.packVoltage, r.current, r.remaining, r.fullCapacity, r.protection, r.alarm,
                     r.highestTemperature, r.lowestTemperature, r.ambientTemperature, r.pcbTemperature,
                     r.highestCell, r.lowestCell}) {
    AppendBe16(d, w);
  }
  d.push_back(r.highestCellNumber);
  d.push_back(r.lowestCellNumber);
  d.push_back(r.mosState);
  d.insert(d.end(), r.extra.begin(), r.extra.end());
  return d;
}

std::string HistoryTypeText(const HistoryRecord& r, Language lang) {
  switch (r.type) {
    case kHistoryDischargeStart: return Text("history.type.1", lang);
    case kHistoryChargeStart: return Text("history.type.2", lang);
    case kHistoryIdle: return Text("history.type.3", lang);
    case kHistoryProtection:
      // A protection or alarm record with a zero word is a release; otherwise the heading is
      // followed by the name of each set bit, e.g. protection 0x0005 adds the texts of bits 0 and
      // 2.
      if (r.protection == 0) return Text("history.type.protect_release", lang);
      return Text("history.type.protect", lang) + BitNames("history.protect.", r.protection, lang);
    case kHistoryAlarm:
      if (r.alarm == 0) return Text("history.type.alarm_release", lang);
      return Text("history.type.alarm", lang) + BitNames("history.alarm.", r.alarm, lang);
    case kHistoryTimed: return Text("history.type.6", lang);
    default: return Text("history.type.invalid", lang);
  }
}

std::string HistoryMosText(uint8_t mosState, Language lang) {
  // Bit 2 takes precedence over the two low bits, which otherwise pick one of the keys 0 to 3.
  if (mosState & 0x04) return Text("history.mos.pchg", lang);
  return Text("history.mos." + std::to_string(mosState & 0x03), lang);
}

std::string HistoryTimeText(const HistoryRecord& r) {
  char text[64];
  // Month and day are not zero-padded, so month 3 and day 7 appear as "-3-7", while the time
  // fields always take two digits.
  std::snprintf(text, sizeof text, "%4d-%d-%d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
  return text;
}

std::span<const ListColumn> HistoryColumns() { return kHistoryColumnTable; }
std::span<const ListColumn> LegacyPackColumns() { return kLegacyColumnTable; }

std::optional<Quantity> HistoryColumnQuantity(size_t column) {
  // Columns 0 to 2, 8, 10 and 15 (number, time, type, cell numbers and MOS text) give nullopt.
  switch (column) {
    case 3: return Quantity::kPackVoltage;
    case 4: return Quantity::kCurrent;
    case 5:
    case 6: return Quantity::kCapacity;
    case 7:
    case 9: return Quantity::kCellVoltage;
    case 11:
    case 12:
    case 13:
    case 14: return Quantity::kTemperature;
    default: return std::nullopt;
  }
}

std::optional<Quantity> LegacyPackColumnQuantity(size_t column) {
  switch (column) {
    case 1: return Quantity::kPackVoltage;
    case 2: return Quantity::kCurrent;
    case 3:
    case 4: return Quantity::kCellVoltage;
    case 5: return Quantity::kPercent;
    case 6:
    case 7: return Quantity::kCapacity;
    case 11:
    case 12:
    case 13:
    case 14: return Quantity::kTemperature;
    default: return std::nullopt;
  }
}

HistoryRow HistoryRowTexts(const HistoryRecord& r, Language lang) {
  HistoryRow row;
  // Record numbers start at 0, so the list counts from 1.
  row[0] = std::to_string(r.number + 1);
  row[1] = HistoryTimeText(r);
  row[2] = HistoryTypeText(r, lang);
  // The voltage is stored in 10 mV units and the capacities likewise in 10 mAh, hence ×0.01; cell
  // voltages in mV use ×0.001.
  row[3] = Printf("%0.2f", r.packVoltage * 0.01);
  // A discharge current shows as "-" and the size of the two's complement.
  row[4] = (r.current & 0x8000) ? Printf("-%0.2f", (65536 - r.current) * 0.01) : Printf("%0.2f", r.current * 0.01);
  row[5] = Printf("%0.2f", r.remaining * 0.01);
  row[6] = Printf("%0.2f", r.fullCapacity * 0.01);
  row[7] = Printf("%0.3f", r.highestCell * 0.001);
  row[8] = std::to_string(r.highestCellNumber);
  row[9] = Printf("%0.3f", r.lowestCell * 0.001);
  row[10] = std::to_string(r.lowestCellNumber);
  row[11] = TemperatureNumber(r.highestTemperature);
  row[12] = TemperatureNumber(r.lowestTemperature);
  row[13] = TemperatureNumber(r.ambientTemperature);
  row[14] = TemperatureNumber(r.pcbTemperature);
  row[15] = HistoryMosText(r.mosState, lang);
  return row;
}

void HistoryList::Add(const HistoryRecord& record) {
  // The clamp keeps the insert position in range: with three rows, record 1 goes in at index 1 and
  // moves the rest down, while record 7 is appended at index 3. A repeated number adds a second
  // row and does not replace the first.
  const size_t at = std::min<size_t>(record.number, rows.size());
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), HistoryRowTexts(record, lang));
}

LegacyPackRow LegacyPackRowTexts(const LegacyPackEntry& e, size_t row, Language lang) {
  LegacyPackRow t;
  // The row number comes from the entry's position in the list, not from the entry.
  t[0] = std::to_string(row + 1);
  // Screen texts only (no file carries them): numbers in the one form of
  // values, the headings naming the units.
  t[1] = FormatNumber(Quantity::kPackVoltage, e.PackVoltage() * 0.01);
  t[2] = FormatNumber(Quantity::kCurrent, CurrentAmps(e.Current()));
  t[3] = FormatNumber(Quantity::kCellVoltage, e.HighestCell() * 0.001);
  t[4] = FormatNumber(Quantity::kCellVoltage, e.LowestCell() * 0.001);
  t[5] = FormatNumber(Quantity::kPercent, e.Soc());
  t[6] = FormatNumber(Quantity::kCapacity, e.RemainingCapacity() * 0.01);
  t[7] = FormatNumber(Quantity::kCapacity, e.FullCapacity() * 0.01);
  t[8] = std::to_string(e.CycleCount());
  t[9] = Text(e.DischargeFetOn() ? "packs.fet_on" : "packs.fet_off", lang);
  t[10] = Text(e.ChargeFetOn() ? "packs.fet_on" : "packs.fet_off", lang);
  t[11] = FormatNumber(Quantity::kTemperature, Celsius(e.HighestProbe()));
  t[12] = FormatNumber(Quantity::kTemperature, Celsius(e.LowestProbe()));
  t[13] = FormatNumber(Quantity::kTemperature, Celsius(e.AmbientTemperature()));
  t[14] = FormatNumber(Quantity::kTemperature, Celsius(e.PcbTemperature()));
  // The balance, protection and alarm words appear as four hex digits, e.g. 0x0A03 as "0A03".
  t[15] = Hex4(e.Balance());
  t[16] = Hex4(e.Protection());
  t[17] = Hex4(e.Alarm());
  t[18] = std::to_string(e.PackNumber());
  return t;
}

std::vector<LegacyPackRow> LegacyPackRows(const LegacyPackList& list, Language lang) {
  std::vector<LegacyPackRow> rows;
  // The count is clamped to 0..kMaxLegacyEntries, so a negative or oversized count never indexes
  // beyond the entries.
  const size_t count = static_cast<size_t>(std::clamp(list.count, 0, static_cast<int>(kMaxLegacyEntries)));
  for (size_t i = 0; i < count; ++i) rows.push_back(LegacyPackRowTexts(list.entries[i], i, lang));
  return rows;
}

}  // namespace mt
