#include "sim/live_pack.h"

#include <algorithm>
#include <cmath>

#include "core/comm/byte_order.h"

namespace mt::sim {
namespace {

// A small, fixed per-cell offset so cells are not all equal.
int CellOffset(uint32_t seed, int cell) {
  uint32_t x = seed * 2654435761u + static_cast<uint32_t>(cell) * 40503u;
  x ^= x >> 13;
  return static_cast<int>(x % 23) - 11;
}

}  // namespace

LivePack::LivePack(uint32_t seedValue, int cellsInSeries) : cellCount(cellsInSeries), seed(seedValue) {
  charge = remaining;
  Advance(0);
}

uint16_t LivePack::TotalVoltage() const {
  uint32_t sum = 0;
  for (int i = 0; i < cellCount && i < 32; ++i) sum += cells[static_cast<size_t>(i)];
  return static_cast<uint16_t>(sum / 10);
}

// Charge over-current: trips above this current (10 mA), holds the charge
// MOSFET open for the release delay (s).
constexpr int kChargeTripCurrent = 780;
constexpr double kChargeReleaseSeconds = 15;

void LivePack::Advance(double seconds) {
  if (frozen) return;
  time += seconds;
  // A capacity write (or a test) set the remaining capacity: start from it.
  if (std::lround(charge) != remaining) charge = remaining;
  // Current: a slow swing between 12 A discharge and 8 A charge, blocked in
  // the direction whose MOSFET is off (commanded, or by a protection).
  const double phase = time / 60.0 + seed * 0.7;
  current = static_cast<int>(std::lround(-200 + 1000 * std::sin(phase)));
  const bool chargeProtected = time < chargeProtectionUntil;
  if (!chargeProtected && current > kChargeTripCurrent) chargeProtectionUntil = time + kChargeReleaseSeconds;
  const bool chargeOpen = chargeFetOff || time < chargeProtectionUntil;
  if (chargeOpen && current > 0) current = 0;
  if (dischargeFetOff && current < 0) current = 0;
  // Remaining capacity integrates the current (10 mA for `seconds` in 10 mAh);
  // the state of charge follows it.
  charge = std::clamp(charge + current * seconds / 3600.0, 0.0, static_cast<double>(nominal));
  remaining = static_cast<uint16_t>(std::lround(charge));
  rsoc = static_cast<uint8_t>(std::clamp<long>(std::lround(remaining * 100.0 / std::max<int>(nominal, 1)), 0, 100));
  // Cells: LFP open-circuit voltage from the state of charge, sag with the current.
  const int ocv = 3200 + rsoc * 2;
  const int sag = current * 10 / 200;  // 10 mA units -> about 1 mV per 2 A
  for (int i = 0; i < 32; ++i) {
    const int ripple = static_cast<int>(std::lround(2 * std::sin(time * 0.9 + i)));
    cells[static_cast<size_t>(i)] =
        i < cellCount ? static_cast<uint16_t>(ocv + sag + CellOffset(seed, i) + ripple) : 0;
  }
  if (weakCell >= 0 && weakCell < cellCount) cells[static_cast<size_t>(weakCell)] -= static_cast<uint16_t>(weakCellMv);
  // Temperatures: about 25 C at the cells, rising a little with the current's size.
  const int heat = std::abs(current) / 50;
  for (int i = 0; i < 8; ++i) {
    ntc[static_cast<size_t>(i)] = i < ntcCount ? static_cast<uint16_t>(2981 + warmth + heat + i * 3) : 0;
  }
  ambient = static_cast<uint16_t>(2961 + warmth / 2 + static_cast<int>(std::lround(5 * std::sin(time / 90.0))));
  pcb = static_cast<uint16_t>(ambient + 30 + heat);
  // Balancing: the two highest cells while charging, or the commanded set.
  balance = 0;
  if (balanceMode == 1 || balanceMode == 2) {
    for (int i = balanceMode - 1; i < cellCount; i += 2) balance |= 1u << i;
  } else if (balanceMode == 0 && current > 0 && cellCount > 1) {
    int hi = 0, second = 1;
    for (int i = 0; i < cellCount; ++i) {
      if (cells[static_cast<size_t>(i)] > cells[static_cast<size_t>(hi)]) hi = i;
    }
    second = hi == 0 ? 1 : 0;
    for (int i = 0; i < cellCount; ++i) {
      if (i != hi && cells[static_cast<size_t>(i)] > cells[static_cast<size_t>(second)]) second = i;
    }
    balance = (1u << hi) | (1u << second);
  }
  // A charge over-current alarm while the charge current is high; a low-SOC alarm.
  alarm = 0;
  if (current > 700) alarm |= 1u << 4;
  if (rsoc < 20) alarm |= 1u << 14;
  protection = 0;
  if (time < chargeProtectionUntil) protection |= 1u << 8;  // charge over-current
  fet = static_cast<uint8_t>((chargeOpen ? 0 : 1) | (dischargeFetOff ? 0 : 2));
}

std::vector<uint8_t> LivePack::BasicInfo() const {
  std::vector<uint8_t> d;
  AppendBe16(d, TotalVoltage());
  AppendBe16(d, static_cast<uint16_t>(static_cast<int16_t>(current)));
  AppendBe16(d, remaining);
  AppendBe16(d, nominal);
  AppendBe16(d, cycles);
  AppendBe16(d, productionDate);
  AppendBe16(d, LowWord(balance));
  AppendBe16(d, HighWord(balance));
  AppendBe16(d, protection);
  d.push_back(softwareVersion);
  d.push_back(rsoc);
  d.push_back(fet);
  d.push_back(static_cast<uint8_t>(cellCount));
  AppendBe16(d, alarm);
  AppendBe16(d, ambient);
  AppendBe16(d, pcb);
  d.push_back(static_cast<uint8_t>(ntcCount));
  for (int i = 0; i < ntcCount && i < 8; ++i) AppendBe16(d, ntc[static_cast<size_t>(i)]);
  return d;
}

std::vector<uint8_t> LivePack::CellVoltages() const {
  std::vector<uint8_t> d;
  for (int i = 0; i < cellCount && i < 32; ++i) AppendBe16(d, cells[static_cast<size_t>(i)]);
  return d;
}

std::vector<uint8_t> LivePack::HardwareText() const { return {hardware.begin(), hardware.end()}; }

}  // namespace mt::sim
