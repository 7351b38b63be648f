/*
 * Turns the three kinds of pack report into a PackReading in volts, amperes, ampere-hours and
 * degrees, and renders a reading as the JSON state message. Raw register integers are scaled by
 * one division each. Bit words become lists of English names from the text catalogue, or of
 * 1-based cell numbers. Fields a source does not fill stay empty optionals and StateJson leaves
 * their keys out, while the core values are always written.
 */
#include "core/mqtt/pack_reading.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

#include "core/comm/byte_order.h"
#include "core/comm/temperature.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

using json = nlohmann::ordered_json;

constexpr int kProtectionBits = 16;
// Alarm words are read from bit 0 to bit 14 only.
constexpr int kAlarmBits = 15;  // bit 15 has no name on the pack page either

// Units from raw integers in one division, so 5393 (10 mV) is 53.93 exactly as printed.
double Hundredths(int raw) { return raw / 100.0; }
double Thousandths(int raw) { return raw / 1000.0; }

// Looks up "<prefix><bit>" for each set bit, lowest first, and strips trailing colons and spaces;
// word 0x0005 gives the names of bits 0 and 2.
std::vector<std::string> BitNames(const char* prefix, int bits, uint16_t word) {
  std::vector<std::string> names;
  for (int bit = 0; bit < bits; ++bit) {
    if (!((word >> bit) & 1)) continue;
    std::string name(Tr(std::string(prefix) + std::to_string(bit), kLangEnglish));
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    names.push_back(std::move(name));
  }
  return names;
}

// The delta is taken in signed int before scaling, so it cannot wrap: 3312 and 3350 mV give 3.312,
// 3.350 and 0.038 V.
void SetCellExtremes(PackReading& r, uint16_t lowMv, uint16_t highMv) {
  r.cellMin = Thousandths(lowMv);
  r.cellMax = Thousandths(highMv);
  r.cellDelta = Thousandths(static_cast<int>(highMv) - static_cast<int>(lowMv));
}

// Bit i stands for cell i+1, limited to `cells` and to 32; 0x5 over 16 cells gives cells 1 and 3.
std::vector<int> BalancingCells(uint32_t bits, size_t cells) {
  std::vector<int> out;
  for (size_t i = 0; i < cells && i < 32; ++i) {
    if ((bits >> i) & 1) out.push_back(static_cast<int>(i + 1));
  }
  return out;
}

// The 32-bit result of the two words is read as signed, so discharge currents come out negative.
int32_t Signed32(uint16_t high, uint16_t low) { return static_cast<int32_t>(LongOf(high, low)); }

}  // namespace

std::vector<std::string> ProtectionNames(uint16_t word) { return BitNames("protect.", kProtectionBits, word); }
std::vector<std::string> AlarmNames(uint16_t word) { return BitNames("alarm.", kAlarmBits, word); }

PackReading ReadingFromStatus(const PackStatus& s) {
  PackReading r;
  r.model = HardwareText(s);
  // Only the low 16 bits count, in 10 mV: 5393 gives 53.93 V.
  r.voltage = Hundredths(static_cast<int>(s.totalVoltage & 0xFFFF));
  r.current = Hundredths(SignedCurrent(s.current));
  r.soc = s.rsoc;
  r.remainingCapacity = Thousandths(CapacityMah(s.remainingCapacity));
  r.fullCapacity = Thousandths(CapacityMah(s.nominalCapacity));
  r.cycles = static_cast<int>(s.cycleCount & 0xFFFF);
  const size_t n = ShownCells(s);
  uint16_t lo = 0, hi = 0;
  // Min and max are seeded from the first cell; with no cells shown, both and the delta stay 0.
  for (size_t i = 0; i < n; ++i) {
    const uint16_t mv = s.cellVoltage[i];
    r.cells.push_back(Thousandths(mv));
    if (i == 0 || mv < lo) lo = mv;
    if (i == 0 || mv > hi) hi = mv;
  }
  SetCellExtremes(r, lo, hi);
  // The probe list exists even when empty, so a board read on its own always publishes a
  // temperatures array; at most kMaxProbes are taken.
  r.temperatures.emplace();
  for (size_t i = 0; i < s.ntcCount && i < kMaxProbes; ++i) r.temperatures->push_back(Celsius(s.ntcTemperature[i]));
  r.ambientTemperature = Celsius(s.ambientTemperature);
  r.pcbTemperature = Celsius(s.pcbTemperature);
  r.chargeFet = (s.fetStatus & 0x01) != 0;
  r.dischargeFet = (s.fetStatus & 0x02) != 0;
  r.balancing = BalancingCells(s.balanceStatus, n);
  r.protections = ProtectionNames(s.protectionStatus);
  r.alarms = AlarmNames(s.alarmStatus);
  return r;
}

PackReading ReadingFromLegacy(const LegacyPackEntry& e) {
  PackReading r;
  r.voltage = Hundredths(e.PackVoltage());
  r.current = Hundredths(SignedCurrent(e.Current()));
  r.soc = e.Soc();
  // These entries count tens of mAh: 1234 becomes 12340 mAh, 12.34 Ah.
  r.remainingCapacity = Thousandths(e.RemainingCapacity() * 10);
  r.fullCapacity = Thousandths(e.FullCapacity() * 10);
  r.cycles = e.CycleCount();
  // Only the extremes are known here, so cells stays empty and the state omits it.
  SetCellExtremes(r, e.LowestCell(), e.HighestCell());
  r.temperatureMin = Celsius(e.LowestProbe());
  r.temperatureMax = Celsius(e.HighestProbe());
  r.ambientTemperature = Celsius(e.AmbientTemperature());
  r.pcbTemperature = Celsius(e.PcbTemperature());
  r.chargeFet = e.ChargeFetOn();
  r.dischargeFet = e.DischargeFetOn();
  r.balancing = BalancingCells(e.Balance(), 16);
  r.protections = ProtectionNames(e.Protection());
  r.alarms = AlarmNames(e.Alarm());
  return r;
}

PackReading ReadingFromParallel(const ParallelSummary& summary, size_t pack) {
  PackReading r;
  // An out-of-range pack gives a default reading rather than indexing past the summary.
  if (pack >= kParallelPacks) return r;
  const auto& w = summary.packs[pack];
  // Words by position: 0 cell count, 1-16 cell mV, 17 highest and 18 lowest cell, 19 voltage,
  // 20-21 current, 22-23 temperature max and min, 24-25 full and remaining capacity, 26 cycles, 27
  // SOC, 28 SOH, 29 protection.
  r.voltage = Hundredths(w[19]);
  r.current = Hundredths(Signed32(w[20], w[21]));
  r.soc = w[27];
  r.soh = w[28];
  r.fullCapacity = Thousandths(w[24] * 10);
  r.remainingCapacity = Thousandths(w[25] * 10);
  r.cycles = w[26];
  // The count word is capped at 16, so a bad count never reads beyond the cell words.
  const size_t n = std::min<size_t>(w[0], 16);
  for (size_t i = 0; i < n; ++i) r.cells.push_back(Thousandths(w[1 + i]));
  SetCellExtremes(r, w[18], w[17]);
  r.temperatureMax = Celsius(w[22]);
  r.temperatureMin = Celsius(w[23]);
  // The entry's protection and MOSFET words carry bits the summary page shows
  // only as hexadecimal codes; the code is published as it is.
  r.protectionCode = w[29];
  return r;
}

bool AnyProtection(const PackReading& r) {
  if (r.protections && !r.protections->empty()) return true;
  // An empty name list with no code, or a zero code, means no protection.
  return r.protectionCode.value_or(0) != 0;
}

std::string StateJson(const PackReading& r, const std::string& time) {
  // ordered_json keeps insertion order; voltage, current, soc, capacities, cycles, cell extremes,
  // protection and time are always present.
  json j;
  j["voltage"] = r.voltage;
  j["current"] = r.current;
  j["soc"] = r.soc;
  if (r.soh) j["soh"] = *r.soh;
  j["remaining_capacity"] = r.remainingCapacity;
  j["full_capacity"] = r.fullCapacity;
  j["cycles"] = r.cycles;
  if (!r.cells.empty()) j["cells"] = r.cells;
  j["cell_min"] = r.cellMin;
  j["cell_max"] = r.cellMax;
  j["cell_delta"] = r.cellDelta;
  if (r.temperatures) j["temperatures"] = *r.temperatures;
  if (r.temperatureMin) j["temperature_min"] = *r.temperatureMin;
  if (r.temperatureMax) j["temperature_max"] = *r.temperatureMax;
  if (r.ambientTemperature) j["ambient_temperature"] = *r.ambientTemperature;
  if (r.pcbTemperature) j["pcb_temperature"] = *r.pcbTemperature;
  if (r.chargeFet) j["charge_fet"] = *r.chargeFet;
  if (r.dischargeFet) j["discharge_fet"] = *r.dischargeFet;
  if (r.balancing) j["balancing"] = *r.balancing;
  if (r.protections) j["protections"] = *r.protections;
  if (r.alarms) j["alarms"] = *r.alarms;
  if (r.protectionCode) j["protection_code"] = *r.protectionCode;
  j["protection"] = AnyProtection(r);
  j["time"] = time;
  // Compact output; invalid UTF-8 is replaced instead of throwing.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string IsoLocalTime(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // Uses the process's time zone; strftime writes the offset as +hhmm.
  localtime_r(&t, &local);
  char buffer[40];
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string out(buffer, n);
  // When strftime returns 0 the text is empty and nothing is inserted.
  if (out.size() >= 5) out.insert(out.size() - 2, ":");  // +0200 -> +02:00
  return out;
}

}  // namespace mt
