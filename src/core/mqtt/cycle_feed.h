#pragma once
// From a polling cycle to the publisher: which packs a cycle read (one
// board, or every pack of an all-packs reply), what each is called, and
// which packs stopped answering.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/monitoring/poll_cycle.h"
#include "core/mqtt/ha_discovery.h"
#include "core/mqtt/mqtt_publisher.h"
#include "core/text/language.h"

namespace mt {

struct PackNaming {
  std::string idOverride;       // --mqtt-id; empty: from the board
  std::string busBase;          // id base of all-packs replies without --mqtt-id (from the port)
  std::string busLabel;         // the bus as device names show it (the port)
  bool severalAddresses = false;  // --addresses: every single board gets its address in its id
  Language lang = Language::kEnglish;
};

struct CyclePack {
  PackDevice device;
  PackReading reading;
};

// The packs a cycle that ended with `outcome` read at `address`; none for a
// cycle that did not end done.
std::vector<CyclePack> PacksOfCycle(const PollRecords& records, PollOutcome outcome, int address,
                                    const PackNaming& naming);

class CycleFeed {
 public:
  CycleFeed(MqttPublisher& publisher, PackNaming naming) : publisher_(publisher), naming_(std::move(naming)) {}

  // After each cycle: publishes every pack read; a pack of this address
  // that was read before and is missing now (failed cycle, pack gone from
  // the bus) is marked offline.
  void AfterCycle(const PollRecords& records, PollOutcome outcome, int address, std::int64_t unixTime);

 private:
  MqttPublisher& publisher_;
  PackNaming naming_;
  std::map<int, std::vector<std::string>> idsByAddress_;
};

}  // namespace mt
