#pragma once
// Home Assistant discovery for one pack: one device, a sensor per value it
// reports (every cell and every probe among them) and binary sensors for
// its MOSFETs and for "any protection". Each config is retained, names the
// pack's state topic and two availability topics (this tool's connection
// and the pack's own), and needs both online.
#include <string>
#include <vector>

#include "core/mqtt/mqtt_message.h"
#include "core/mqtt/pack_reading.h"
#include "core/mqtt/pack_topics.h"
#include "core/text/language.h"

namespace mt {

struct PackDevice {
  std::string id;    // topic id, also the device identifier
  std::string name;  // shown as the device's name
  std::string model; // hardware text, may be empty
};

// The retained config messages for `device` as `reading` describes it, the
// entity names in language `lang`.
std::vector<MqttMessage> DiscoveryMessages(const TopicLayout& layout, const PackDevice& device,
                                           const PackReading& reading, Language lang);

// What decides the set of configs: when this changes between two readings
// of a pack (a cell or probe more or less, another model), discovery is sent again.
std::string DiscoveryShape(const PackDevice& device, const PackReading& reading);

}  // namespace mt
