#pragma once
// Where a pack's messages go, and the stable id that names it in topics and
// in Home Assistant:
//   <prefix>/<pack>/state          the state object, after every good cycle
//   <prefix>/<pack>/availability   "online" / "offline" (retained)
//   <prefix>/<client>/availability this tool's connection: "online", and
//                                  "offline" as its last will (retained)
//   <ha-prefix>/<component>/<pack>/<object>/config   discovery (retained)
#include <string>
#include <string_view>

namespace mt {

inline constexpr const char* kDefaultDiscoveryPrefix = "homeassistant";

// `text` as one topic level and id: lower case letters, digits and '_',
// everything else folded into single '_', none at either end; "pack" when
// nothing is left.
std::string TopicId(std::string_view text);

// The id of a board read on its own at `address` (0..15): `idOverride`
// (--mqtt-id) when given, else the hardware text; with several addresses
// polled, or without an override, "_a<address>" follows, so every board of
// a bus keeps its own id from one run to the next.
std::string SinglePackId(std::string_view idOverride, std::string_view hardwareText, int address, bool severalAddresses);
// The id of pack `number` (1-based) of an all-packs reply: "<base>_p<number>",
// the base being --mqtt-id or the bus's port.
std::string BusPackId(std::string_view base, int number);

struct TopicLayout {
  std::string prefix;             // "morvanetools", or the address's path
  std::string discoveryPrefix;    // "homeassistant"
  std::string clientId;           // this tool's connection, also a topic level

  std::string StateTopic(std::string_view packId) const { return Join(packId, "state"); }
  std::string AvailabilityTopic(std::string_view packId) const { return Join(packId, "availability"); }
  std::string ClientAvailabilityTopic() const { return Join(clientId, "availability"); }

 private:
  std::string Join(std::string_view level, std::string_view leaf) const {
    return prefix + "/" + std::string(level) + "/" + std::string(leaf);
  }
};

// This tool's client id: "bmsctl_<host>_<port>", stable for one port on one machine.
std::string ClientIdFor(std::string_view hostName, std::string_view portName);

}  // namespace mt
