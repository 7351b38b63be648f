/*
 * Decodes the board's ReadBlock replies into a PackStatus in place, with one decoder per register.
 * Each decoder writes only the fields its register carries, so a full status comes from running
 * all of them on the same record. The file also unpacks the legacy all-packs reply and copies
 * parallel-read words, each bounded by the reply's length.
 */
#include "core/monitoring/pack_status.h"

#include <algorithm>

#include "core/comm/byte_order.h"

namespace mt {
namespace {

// Bytes a short reply lacks read as 0.
uint16_t Word(std::span<const uint8_t> data, size_t offset) { return ReadBe16(data, offset); }
uint8_t Byte(std::span<const uint8_t> data, size_t offset) { return offset < data.size() ? data[offset] : 0; }

}  // namespace

void DecodeBasicInfo(std::span<const uint8_t> data, PackStatus& s) {
  // The board's layout is fixed; bytes a short reply lacks read as 0.
  s.totalVoltage = Word(data, 0);
  s.current = Word(data, 2);
  s.remainingCapacity = Word(data, 4);
  s.nominalCapacity = Word(data, 6);
  s.cycleCount = Word(data, 8);
  s.productionDate = Word(data, 10);
  // The balance bits come low word first: cells 1..16, then 17..32.
  s.balanceStatus = LongOf(Word(data, 14), Word(data, 12));
  s.protectionStatus = Word(data, 16);
  s.softwareVersion = Byte(data, 18);
  s.rsoc = Byte(data, 19);
  s.fetStatus = Byte(data, 20);
  // Clipping here keeps loops bounded by cellCount inside the 32-entry arrays.
  s.cellCount = std::min<uint8_t>(Byte(data, 21), kMaxCells);
  s.alarmStatus = Word(data, 22);
  s.ambientTemperature = Word(data, 24);
  s.pcbTemperature = Word(data, 26);
  const size_t k = std::min<size_t>(Byte(data, 28), kMaxProbes);
  s.ntcCount = static_cast<uint8_t>(k);
  // Probe words start at odd offset 29: with k = 3 they are read from offsets 29, 31 and 33.
  for (size_t i = 0; i < k; ++i) s.ntcTemperature[i] = Word(data, 29 + 2 * i);
}

void DecodeCellVoltages(std::span<const uint8_t> data, PackStatus& s) {
  // An odd trailing byte is dropped, so 33 bytes give 16 cells. cellCount is not set here; it
  // comes from the basic information.
  const size_t n = std::min(data.size() / 2, kMaxCells);
  for (size_t i = 0; i < n; ++i) s.cellVoltage[i] = Word(data, 2 * i);
}

void DecodeHardwareVersion(std::span<const uint8_t> data, PackStatus& s) {
  const size_t n = std::min(data.size(), kMaxHardwareText);
  s.hardwareVersionLength = static_cast<uint8_t>(n);
  // Zeroing first leaves no bytes of an earlier, longer text behind the new length.
  s.hardwareVersion.fill(0);
  std::copy_n(data.begin(), n, s.hardwareVersion.begin());
}

void DecodeClock(std::span<const uint8_t> data, PackStatus& s) {
  const size_t n = std::min(data.size(), kClockBytes);
  s.clockLength = static_cast<uint8_t>(n);
  s.clock.fill(0);
  std::copy_n(data.begin(), n, s.clock.begin());
}

int AverageCellMv(const PackStatus& s) {
  if (s.cellCount == 0) return 0;
  // totalVoltage is in 10 mV, so multiplying by 10 gives mV: 5393 over 16 cells is 53930 / 16 =
  // 3370 mV, rounded down.
  return static_cast<int>((s.totalVoltage & 0xFFFF) * 10 / s.cellCount);
}

std::string HardwareText(const PackStatus& s) {
  return std::string(reinterpret_cast<const char*>(s.hardwareVersion.data()), s.hardwareVersionLength);
}

void DecodeLegacyReply(std::span<const uint8_t> reply, LegacyPackList& list) {
  list.count = 0;
  // A reply under 9 bytes leaves the list empty; the 9 bytes outside the payload hold no entries.
  if (reply.size() < 9) return;
  const size_t payload = reply.size() - 9;
  const size_t k = std::min<size_t>(reply[2], kMaxLegacyEntries);
  // Both the declared count and the payload limit the entries: a 77-byte reply (68 bytes of
  // payload) that declares 3 gives 2 entries, taken from offsets 5 and 39.
  const size_t fit = std::min(k, payload / 34);
  for (size_t j = 0; j < fit; ++j) {
    std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(5 + 34 * j), 34, list.entries[j].bytes.begin());
  }
  list.count = static_cast<int>(fit);
}

void StoreParallelWords(std::span<const uint8_t> readResult, size_t dataWords,
                        std::span<uint16_t> words, size_t first) {
  if (readResult.size() < 7) return;
  const size_t available = (readResult.size() - 7) / 2;
  // The third bound is the room left in `words` from `first`: with 32 words, first = 30 and 10
  // words read, 2 words are stored.
  const size_t n = std::min({dataWords, available, first < words.size() ? words.size() - first : 0});
  for (size_t i = 0; i < n; ++i) {
    words[first + i] = ReadBe16(&readResult[7 + 2 * i]);
  }
}

}  // namespace mt
