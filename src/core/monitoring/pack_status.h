#pragma once
// The live state of a pack as the board reports it in its status registers
// 0x03 (basic information), 0x04 (cell voltages), 0x05 (hardware text) and
// 0x06 (clock), in raw board units. Plus the two all-packs records.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/comm/board_date.h"
#include "core/comm/byte_order.h"
#include "core/comm/temperature.h"

namespace mt {

inline constexpr size_t kMaxCells = 32;
inline constexpr size_t kMaxProbes = 8;
inline constexpr size_t kMaxHardwareText = 31;
inline constexpr size_t kClockBytes = 6;

struct PackStatus {
  std::array<uint16_t, kMaxCells> cellVoltage{};      // mV, cell 1 first
  std::array<uint16_t, kMaxProbes> ntcTemperature{};  // 0.1 K
  uint8_t cellCount = 0;
  uint8_t ntcCount = 0;
  uint32_t totalVoltage = 0;       // 10 mV
  uint32_t current = 0;            // raw 16 bits, 10 mA, two's complement
  uint32_t remainingCapacity = 0;  // 10 mAh
  uint32_t nominalCapacity = 0;    // 10 mAh
  uint8_t rsoc = 0;                // %
  uint32_t cycleCount = 0;
  uint16_t softwareVersion = 0;    // low 8 bits
  uint16_t productionDate = 0;     // day bits 0-4, month 5-8, year-2000 9-15
  uint16_t protectionStatus = 0;
  uint16_t alarmStatus = 0;
  uint16_t ambientTemperature = 0;  // 0.1 K
  uint16_t pcbTemperature = 0;      // 0.1 K
  uint32_t balanceStatus = 0;       // bit i: cell i + 1 balancing
  uint8_t fetStatus = 0;            // bit 0 charge on, bit 1 discharge on
  uint8_t hardwareVersionLength = 0;
  std::array<uint8_t, kMaxHardwareText> hardwareVersion{};
  uint8_t clockLength = 0;
  std::array<uint8_t, kClockBytes> clock{};  // BCD: s, min, h (bits 0-5), day, month, year-2000
};

// Decoders take the data bytes of a ReadBlock reply (without the count
// byte). A reply that declares more than the record holds is clipped: cells
// beyond 32, probes beyond 8, text beyond 31 bytes and clock bytes beyond 6
// are dropped, and the counts say what was kept.
void DecodeBasicInfo(std::span<const uint8_t> data, PackStatus& status);
void DecodeCellVoltages(std::span<const uint8_t> data, PackStatus& status);
void DecodeHardwareVersion(std::span<const uint8_t> data, PackStatus& status);
void DecodeClock(std::span<const uint8_t> data, PackStatus& status);

// Conversions for display and logs.
inline int SignedCurrent(uint32_t raw) { return static_cast<int16_t>(static_cast<uint16_t>(raw & 0xFFFF)); }
inline double CurrentAmps(uint32_t raw) { return SignedCurrent(raw) * 0.01; }
inline double PackVolts(uint32_t raw) { return (raw & 0xFFFF) * 0.01; }
inline double CellVolts(uint16_t mv) { return mv * 0.001; }
// Temperatures come in 0.1 K: DeciCelsius and Celsius (core/comm/temperature.h).
inline int CapacityMah(uint32_t raw) { return static_cast<int>(raw & 0xFFFF) * 10; }
// totalVoltage * 10 / cellCount in mV; 0 with no cells.
int AverageCellMv(const PackStatus& status);
std::string HardwareText(const PackStatus& status);
// Cells actually held (cellCount clipped to 32).
inline size_t ShownCells(const PackStatus& s) { return s.cellCount > kMaxCells ? kMaxCells : s.cellCount; }

// One pack of the old all-packs reply: the 34 payload bytes as received.
struct LegacyPackEntry {
  std::array<uint8_t, 34> bytes{};
  uint8_t FetState() const { return bytes[1]; }
  bool ChargeFetOn() const { return (bytes[1] & 0x05) != 0; }
  bool DischargeFetOn() const { return (bytes[1] & 0x02) != 0; }
  uint8_t Soc() const { return bytes[2]; }
  uint8_t PackNumber() const { return bytes[4]; }
  // Word k of the 14 big-endian words from offset 6 (k = 0 pack voltage .. 13 balance).
  uint16_t Word(size_t k) const { return ReadBe16(&bytes[6 + 2 * k]); }
  uint16_t PackVoltage() const { return Word(0); }
  uint16_t Current() const { return Word(1); }
  uint16_t FullCapacity() const { return Word(2); }
  uint16_t RemainingCapacity() const { return Word(3); }
  uint16_t CycleCount() const { return Word(4); }
  uint16_t Protection() const { return Word(5); }
  uint16_t Alarm() const { return Word(6); }
  uint16_t AmbientTemperature() const { return Word(7); }
  uint16_t PcbTemperature() const { return Word(8); }
  uint16_t HighestProbe() const { return Word(9); }
  uint16_t LowestProbe() const { return Word(10); }
  uint16_t HighestCell() const { return Word(11); }
  uint16_t LowestCell() const { return Word(12); }
  uint16_t Balance() const { return Word(13); }
};

inline constexpr size_t kMaxLegacyEntries = 8;
struct LegacyPackList {
  std::array<LegacyPackEntry, kMaxLegacyEntries> entries{};
  int count = 0;
};
// Fills entries from a whole LegacyAllRead reply; count = min(k, 8), and
// never more entries than the payload carries.
void DecodeLegacyReply(std::span<const uint8_t> reply, LegacyPackList& list);

// The parallel-mode summary: header words 0..31 then 16 pack entries of 33 words.
inline constexpr size_t kParallelHeaderWords = 32;
inline constexpr size_t kParallelPacks = 16;
inline constexpr size_t kParallelPackWords = 33;
struct ParallelSummary {
  std::array<uint16_t, kParallelHeaderWords> header{};
  std::array<std::array<uint16_t, kParallelPackWords>, kParallelPacks> packs{};
  uint16_t PresenceMask() const { return header[30]; }
};
// Stores `count` big-endian data words of a ParallelRead result (data from
// out[7]) into `words` from `first`, never past the end of either.
void StoreParallelWords(std::span<const uint8_t> readResult, size_t dataWords,
                        std::span<uint16_t> words, size_t first);

}  // namespace mt
