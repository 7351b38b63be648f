#pragma once
// What a pack reported in one good cycle, in units, whichever way it was
// read: a single board (register 0x03/0x04/0x05), an entry of the old
// all-packs reply, or a pack of the parallel-mode summary. The last two
// carry less; what a pack did not report stays empty and is neither
// published nor announced.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/monitoring/pack_status.h"

namespace mt {

struct PackReading {
  std::string model;             // hardware text; empty when not read
  double voltage = 0;            // V
  double current = 0;            // A, negative while discharging
  int soc = 0;                   // %
  double remainingCapacity = 0;  // Ah
  double fullCapacity = 0;       // Ah
  int cycles = 0;
  std::vector<double> cells;     // V, cell 1 first (empty: not reported one by one)
  double cellMin = 0, cellMax = 0, cellDelta = 0;  // V
  std::optional<std::vector<double>> temperatures;  // probes, degrees C
  std::optional<double> temperatureMin, temperatureMax;       // bus entries: the extremes only
  std::optional<double> ambientTemperature, pcbTemperature;  // degrees C
  std::optional<bool> chargeFet, dischargeFet;
  std::optional<std::vector<int>> balancing;  // cell numbers (1-based) being balanced
  // Protection and alarm names (English, as the pack page labels them);
  // absent where the reply's bits have no names.
  std::optional<std::vector<std::string>> protections, alarms;
  std::optional<uint16_t> protectionCode;  // raw word where the bits have no names
  std::optional<int> soh;                  // %
};

PackReading ReadingFromStatus(const PackStatus& status);
PackReading ReadingFromLegacy(const LegacyPackEntry& entry);
// Pack `pack` (0..15) of the parallel-mode summary.
PackReading ReadingFromParallel(const ParallelSummary& summary, size_t pack);

// True when a protection is active (a named one, or a non-zero raw code).
bool AnyProtection(const PackReading& reading);

// The English names of the set bits of a protection or alarm word.
std::vector<std::string> ProtectionNames(uint16_t word);
std::vector<std::string> AlarmNames(uint16_t word);

// The pack's state message: one JSON object in units with `time` (ISO 8601).
std::string StateJson(const PackReading& reading, const std::string& time);

// Local time as ISO 8601 with its offset, e.g. "2024-05-01T14:03:07+02:00".
std::string IsoLocalTime(std::int64_t unixSeconds);

}  // namespace mt
