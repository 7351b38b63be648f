#pragma once
// The board's history log: one record per event (charge and discharge start
// and stop, protections, alarms, timed snapshots), and the texts of the
// history list's columns. Also the rows of the old all-packs list, which the
// history page shows below the log.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/monitoring/pack_status.h"
#include "core/text/language.h"
#include "core/text/units.h"

namespace mt {

inline constexpr size_t kHistoryRecordShownBytes = 37;
inline constexpr size_t kHistoryRecordExtraBytes = 31;
inline constexpr size_t kHistoryRecordBytes = kHistoryRecordShownBytes + kHistoryRecordExtraBytes;

enum HistoryRecordType : uint8_t {
  kHistoryDischargeStart = 1,
  kHistoryChargeStart = 2,
  kHistoryIdle = 3,
  kHistoryProtection = 4,
  kHistoryAlarm = 5,
  kHistoryTimed = 6,
};

struct HistoryRecord {
  uint16_t number = 0;  // from 0
  uint8_t type = 0;
  int year = 2000, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint16_t packVoltage = 0;     // 10 mV
  uint16_t current = 0;         // 10 mA, two's complement
  uint16_t remaining = 0;       // 10 mAh
  uint16_t fullCapacity = 0;    // 10 mAh
  uint16_t protection = 0;
  uint16_t alarm = 0;
  uint16_t highestTemperature = 0;  // 0.1 K
  uint16_t lowestTemperature = 0;
  uint16_t ambientTemperature = 0;
  uint16_t pcbTemperature = 0;
  uint16_t highestCell = 0;  // mV
  uint16_t lowestCell = 0;
  uint8_t highestCellNumber = 0;
  uint8_t lowestCellNumber = 0;
  uint8_t mosState = 0;
  std::array<uint8_t, kHistoryRecordExtraBytes> extra{};  // kept, not shown
};

// Decodes the data bytes of a register 0x08 reply (without the count byte).
// Bytes a short reply lacks read as 0; nothing is read past its end.
HistoryRecord DecodeHistoryRecord(std::span<const uint8_t> data);
// The record as the board sends it (the simulated board and tests build replies with it).
std::vector<uint8_t> EncodeHistoryRecord(const HistoryRecord& record);

// Column texts, in the language `lang` (Simplified Chinese unless told).
std::string HistoryTypeText(const HistoryRecord& record, Language lang = Language::kSimplified);
std::string HistoryMosText(uint8_t mosState, Language lang = Language::kSimplified);
std::string HistoryTimeText(const HistoryRecord& record);

inline constexpr size_t kHistoryColumns = 16;
using HistoryRow = std::array<std::string, kHistoryColumns>;
struct ListColumn {
  const char* labelKey;  // catalogue key of the heading
  int width;             // dialog width of the column
};
std::span<const ListColumn> HistoryColumns();
// Every column of the history list for one record, column 0 the record number + 1.
HistoryRow HistoryRowTexts(const HistoryRecord& record, Language lang = Language::kSimplified);

// The history list as the page holds it: rows in list order, and the record
// count of the last read (the export writes that many lines).
struct HistoryList {
  std::vector<HistoryRow> rows;
  Language lang = Language::kSimplified;  // the language rows are added in (and the export's headings)
  uint16_t recordCount = 0;
  void Clear() {
    rows.clear();
    recordCount = 0;
  }
  // Inserts the record's row at the position of its record number (at the end
  // when the number lies beyond the rows so far).
  void Add(const HistoryRecord& record);
};

// The old all-packs list: one row per valid entry.
inline constexpr size_t kLegacyPackColumns = 19;
using LegacyPackRow = std::array<std::string, kLegacyPackColumns>;
std::span<const ListColumn> LegacyPackColumns();
// The quantity a column of numbers holds (its heading names the unit);
// nullopt for times, names, numbers of cells and codes.
std::optional<Quantity> HistoryColumnQuantity(size_t column);
std::optional<Quantity> LegacyPackColumnQuantity(size_t column);
LegacyPackRow LegacyPackRowTexts(const LegacyPackEntry& entry, size_t row, Language lang = Language::kSimplified);
std::vector<LegacyPackRow> LegacyPackRows(const LegacyPackList& list, Language lang = Language::kSimplified);

}  // namespace mt
