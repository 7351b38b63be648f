/*
 * Builds the ids used as topic levels: TopicId normalizes any text, and the other functions append
 * address, pack-number or host and port parts to it.
 */
#include "core/mqtt/pack_topics.h"

namespace mt {

// Example: "BMS-16S  v2" gives "bms_16s_v2"; a run of other characters becomes one '_', added only
// between kept characters.
std::string TopicId(std::string_view text) {
  std::string id;
  bool gap = false;
  for (char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    const bool upper = c >= 'A' && c <= 'Z';
    if (keep || upper) {
      if (gap && !id.empty()) id += '_';
      gap = false;
      id += upper ? static_cast<char>(c - 'A' + 'a') : c;
    } else {
      gap = true;
    }
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  while (!id.empty() && id.front() == '_') id.erase(id.begin());
  return id.empty() ? "pack" : id;
}

std::string SinglePackId(std::string_view idOverride, std::string_view hardwareText, int address, bool severalAddresses) {
  // Example: no override, hardware text "X1" at address 3 gives "x1_a3".
  if (!idOverride.empty() && !severalAddresses) return TopicId(idOverride);
  const std::string base = TopicId(idOverride.empty() ? hardwareText : idOverride);
  return base + "_a" + std::to_string(address);
}

std::string BusPackId(std::string_view base, int number) { return TopicId(base) + "_p" + std::to_string(number); }

std::string ClientIdFor(std::string_view hostName, std::string_view portName) {
  // A leading "/dev/" is dropped, so "/dev/ttyUSB0" contributes "ttyusb0".
  const size_t slash = portName.rfind("/dev/") == 0 ? 5 : 0;
  return "bmsctl_" + TopicId(hostName) + "_" + TopicId(portName.substr(slash));
}

}  // namespace mt
