/*
 * Keeps the trend history as a ring of readings plus a queue of bit-switch events. Append stamps
 * each reading no earlier than the last one, compares it with the latest reading to add protection
 * and alarm events, then stores it in a vector that grows up to the capacity and afterwards
 * overwrites its oldest slot. head_ and size_ map logical indexes onto that vector, and LowerBound
 * relies on those logical times being in order. revision_ changes on every Append and Reset.
 */
#include "core/monitoring/trend_model.h"

#include <algorithm>

namespace mt {
namespace {

// A reading keeps temperatures in 16 bits; a raw value beyond them (no
// probe reads 3000 degC) is pinned to the edge.
int16_t ProbeDeciC(uint16_t raw) { return static_cast<int16_t>(std::clamp(DeciCelsius(raw), -32768, 32767)); }

}  // namespace

TrendRecord TrendRecordFromStatus(const PackStatus& status, int64_t timeMs) {
  TrendRecord r;
  r.timeMs = timeMs;
  r.cellCount = static_cast<uint8_t>(ShownCells(status));
  for (size_t i = 0; i < r.cellCount; ++i) r.cellMv[i] = status.cellVoltage[i];
  // The probe count is capped at kMaxProbes so the copy never runs past probeDeciC.
  r.probeCount = static_cast<uint8_t>(std::min<size_t>(status.ntcCount, kMaxProbes));
  for (size_t i = 0; i < r.probeCount; ++i) r.probeDeciC[i] = ProbeDeciC(status.ntcTemperature[i]);
  r.ambientDeciC = ProbeDeciC(status.ambientTemperature);
  r.pcbDeciC = ProbeDeciC(status.pcbTemperature);
  r.currentCentiA = static_cast<int16_t>(SignedCurrent(status.current));
  // Only the low 16 bits of totalVoltage are kept; 0x12345 becomes 0x2345.
  r.packCentiV = static_cast<uint16_t>(status.totalVoltage & 0xFFFF);
  r.protection = status.protectionStatus;
  r.alarm = status.alarmStatus;
  r.soc = status.rsoc;
  r.fet = status.fetStatus;
  // A reading built from polled status always marks ambient, board and alarm values as present.
  r.presence = kTrendHasAmbient | kTrendHasPcb | kTrendHasAlarm;
  return r;
}

// A capacity of 0 becomes 1, so At's modulo never divides by zero.
TrendModel::TrendModel(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void TrendModel::Reset(size_t capacity) {
  capacity_ = std::max<size_t>(capacity, 1);
  records_.clear();
  // shrink_to_fit gives back the old ring's memory; Append grows it again in steps.
  records_.shrink_to_fit();
  head_ = 0;
  size_ = 0;
  overwritten_ = 0;
  events_.clear();
  ++revision_;
}

void TrendModel::Append(const TrendRecord& record) {
  TrendRecord r = record;
  // Example: with the latest at 5000 ms, a new reading stamped 4000 ms is stored at 5000 ms.
  if (size_ && r.timeMs < LastTime()) r.timeMs = LastTime();
  // Must run before storing, while Latest is still the previous reading.
  NoteSwitches(size_ ? &Latest() : nullptr, r);
  if (records_.size() < capacity_) {
    // Grows in steps instead of taking the whole day at the first reading.
    if (records_.size() == records_.capacity()) {
      // With the default capacity of 86400 the vector reserves 1024, 2048 and so on up to 65536,
      // then 86400.
      records_.reserve(std::min(capacity_, std::max<size_t>(1024, records_.capacity() * 2)));
    }
    records_.push_back(r);
    ++size_;
  } else {
    // The slot at head_ holds the oldest reading; it is replaced and head_ moves on while size_
    // stays at capacity_.
    records_[head_] = r;
    head_ = (head_ + 1) % capacity_;
    ++overwritten_;
  }
  // Events of readings that are gone go with them.
  const int64_t oldest = FirstTime();
  while (!events_.empty() && (events_.front().timeMs < oldest || events_.size() > kMaxEvents)) events_.pop_front();
  ++revision_;
}

void TrendModel::NoteSwitches(const TrendRecord* before, const TrendRecord& after) {
  const uint16_t protectionBefore = before ? before->protection : 0;
  // With no previous reading the comparison is against 0, so each set bit gives an on event;
  // 0x0005 followed by 0x0004 gives one event, bit 0 off.
  const uint16_t changedProtection = protectionBefore ^ after.protection;
  for (int bit = 0; bit < kProtectionBits; ++bit) {
    if ((changedProtection >> bit) & 1) {
      events_.push_back({after.timeMs, TrendEventSource::kProtection, static_cast<uint8_t>(bit),
                         ((after.protection >> bit) & 1) != 0});
    }
  }
  // Alarms are compared only between readings that carry them.
  if (!(after.presence & kTrendHasAlarm)) return;
  // A previous reading without alarms counts as all clear, so set alarm bits then show as switched
  // on.
  const bool alarmBefore = before && (before->presence & kTrendHasAlarm);
  const uint16_t changedAlarm = (alarmBefore ? before->alarm : 0) ^ after.alarm;
  // Only bits 0 to 14 are checked.
  for (int bit = 0; bit < kAlarmBits; ++bit) {
    if ((changedAlarm >> bit) & 1) {
      events_.push_back(
          {after.timeMs, TrendEventSource::kAlarm, static_cast<uint8_t>(bit), ((after.alarm >> bit) & 1) != 0});
    }
  }
}

size_t TrendModel::LowerBound(int64_t timeMs) const {
  size_t lo = 0, hi = size_;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    // Binary search over logical order, valid because Append keeps times non-decreasing; among
    // equal times it returns the first.
    if (At(mid).timeMs < timeMs) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

size_t TrendModel::MemoryBytes() const {
  // Counts reserved capacity, not just the readings held, so it can exceed Size() times
  // sizeof(TrendRecord).
  return records_.capacity() * sizeof(TrendRecord) + events_.size() * sizeof(TrendEvent);
}

}  // namespace mt
