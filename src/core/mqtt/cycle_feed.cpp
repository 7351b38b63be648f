/*
 * Turns one finished polling cycle into device identities and readings, publishes each, and
 * compares their ids with those the same address gave last time to mark vanished packs offline.
 * idsByAddress_ keeps that memory between calls.
 */
#include "core/mqtt/cycle_feed.h"

#include <algorithm>

#include "core/text/fill.h"

namespace mt {

std::vector<CyclePack> PacksOfCycle(const PollRecords& records, PollOutcome outcome, int address, const PackNaming& naming) {
  std::vector<CyclePack> packs;
  // An id override replaces the port-derived base for all-packs replies too.
  const std::string busBase = naming.idOverride.empty() ? naming.busBase : naming.idOverride;
  auto busPack = [&](int number, PackReading reading) {
    CyclePack p;
    p.device.id = BusPackId(busBase, number);
    p.device.name = TrFill("mqtt.device.bus_pack", naming.lang, {{"bus", naming.busLabel}, {"number", number}});
    p.reading = std::move(reading);
    packs.push_back(std::move(p));
  };
  if (outcome != PollOutcome::kDone) return packs;
  // The address decides the reply's layout: a single board yields one pack, the two all-packs
  // layouts one pack per entry or per present slot.
  const PollScope scope = PollScopeOf(static_cast<uint8_t>(address));
  if (scope == PollScope::kSingleBoard) {
    CyclePack p;
    p.reading = ReadingFromStatus(records.pack);
    p.device.model = p.reading.model;
    p.device.id = SinglePackId(naming.idOverride, p.reading.model, address, naming.severalAddresses);
    p.device.name = TrFill("mqtt.device.board", naming.lang, {{"model", p.reading.model}, {"address", address}});
    packs.push_back(std::move(p));
  } else if (scope == PollScope::kAllPacksLegacy) {
    // The entry count the reply carries is capped at kMaxLegacyEntries, so a larger count never
    // reads past the entries array.
    for (int j = 0; j < records.legacy.count && j < static_cast<int>(kMaxLegacyEntries); ++j) {
      const LegacyPackEntry& e = records.legacy.entries[static_cast<size_t>(j)];
      busPack(e.PackNumber(), ReadingFromLegacy(e));
    }
  } else if (scope == PollScope::kAllPacksParallel) {
    for (size_t p = 0; p < kParallelPacks; ++p) {
      // Bit p of the presence mask marks slot p, published as pack number p + 1.
      if ((records.parallel.PresenceMask() >> p) & 1) busPack(static_cast<int>(p + 1), ReadingFromParallel(records.parallel, p));
    }
  }
  return packs;
}

void CycleFeed::AfterCycle(const PollRecords& records, PollOutcome outcome, int address, std::int64_t unixTime) {
  const std::vector<CyclePack> packs = PacksOfCycle(records, outcome, address, naming_);
  std::vector<std::string> ids;
  const std::string time = IsoLocalTime(unixTime);
  for (const CyclePack& p : packs) {
    publisher_.PublishReading(p.device, p.reading, time);
    ids.push_back(p.device.id);
  }
  // operator[] creates an empty list on an address's first cycle, so nothing is marked offline
  // then.
  std::vector<std::string>& before = idsByAddress_[address];
  for (const std::string& id : before) {
    // On a failed cycle this is every known id, and since the list is kept, they are marked again
    // after each further failure.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) publisher_.MarkUnavailable(id);
  }
  // After a failed cycle the packs stay known, so the next good one brings them back.
  if (!packs.empty()) before = std::move(ids);
}

}  // namespace mt
