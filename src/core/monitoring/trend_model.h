#pragma once
// The pack's history for the trend charts: a bounded ring of compact
// readings (one per good polling cycle, or per row of a saved live-data
// log) and the protection and alarm bits that switched on or off between
// them. A day of one-second readings of a 32-cell pack with 8 probes takes
// about 10 MB; the ring overwrites the oldest reading when it is full.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/monitoring/pack_status.h"

namespace mt {

// What a reading carries besides cells, probes, current, pack voltage and
// state of charge (a saved log has no ambient, board or alarm columns).
enum TrendPresence : uint8_t {
  kTrendHasAmbient = 0x01,
  kTrendHasPcb = 0x02,
  kTrendHasAlarm = 0x04,
};

// One reading in exact board units.
struct TrendRecord {
  int64_t timeMs = 0;                            // wall clock, ms since the epoch
  std::array<uint16_t, kMaxCells> cellMv{};      // cell 1 first
  std::array<int16_t, kMaxProbes> probeDeciC{};  // 0.1 degC
  int16_t ambientDeciC = 0;
  int16_t pcbDeciC = 0;
  int16_t currentCentiA = 0;  // 10 mA, negative while discharging
  uint16_t packCentiV = 0;    // 10 mV
  uint16_t protection = 0;
  uint16_t alarm = 0;
  uint8_t soc = 0;            // %
  uint8_t cellCount = 0;      // at most kMaxCells
  uint8_t probeCount = 0;     // at most kMaxProbes
  uint8_t presence = 0;       // TrendPresence bits
  uint8_t fet = 0;            // bit 0 charge MOSFET on, bit 1 discharge MOSFET on
};

// A polled record as a reading at `timeMs`.
TrendRecord TrendRecordFromStatus(const PackStatus& status, int64_t timeMs);

enum class TrendEventSource : uint8_t { kProtection, kAlarm };
inline constexpr int kProtectionBits = 16;
inline constexpr int kAlarmBits = 15;  // bit 15 of the alarm word means nothing

// A protection or alarm bit that switched between two readings, stamped
// with the time of the reading that shows the new state.
struct TrendEvent {
  int64_t timeMs = 0;
  TrendEventSource source = TrendEventSource::kProtection;
  uint8_t bit = 0;
  bool on = false;

  bool operator==(const TrendEvent&) const = default;
};

class TrendModel {
 public:
  static constexpr size_t kDefaultCapacity = 24 * 3600;  // a day at one reading a second
  static constexpr size_t kMaxEvents = 65536;

  explicit TrendModel(size_t capacity = kDefaultCapacity);

  // Appends a reading. A time before the latest reading's (the PC's clock
  // set back) is raised to it, so the history stays in time order. The
  // first reading's set bits count as switched on.
  void Append(const TrendRecord& record);
  // Empties the model and gives it a new capacity (at least 1).
  void Reset(size_t capacity);

  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  size_t Capacity() const { return capacity_; }
  // Readings overwritten because the ring was full.
  size_t Overwritten() const { return overwritten_; }
  // Reading i, 0 the oldest.
  const TrendRecord& At(size_t i) const { return records_[(head_ + i) % capacity_]; }
  const TrendRecord& Latest() const { return At(size_ - 1); }
  int64_t FirstTime() const { return size_ ? At(0).timeMs : 0; }
  int64_t LastTime() const { return size_ ? Latest().timeMs : 0; }
  // The first reading at or after `timeMs` (Size() when none).
  size_t LowerBound(int64_t timeMs) const;
  // Events oldest first; none is older than the oldest reading kept.
  const std::deque<TrendEvent>& Events() const { return events_; }
  // Changes with every append and reset (a view redraws only when it moved).
  uint64_t Revision() const { return revision_; }
  // Bytes held by the readings and events.
  size_t MemoryBytes() const;

 private:
  void NoteSwitches(const TrendRecord* before, const TrendRecord& after);

  size_t capacity_;
  std::vector<TrendRecord> records_;  // grows up to capacity_, then wraps
  size_t head_ = 0;                   // index of the oldest reading once full
  size_t size_ = 0;
  size_t overwritten_ = 0;
  uint64_t revision_ = 0;
  std::deque<TrendEvent> events_;
};

}  // namespace mt
