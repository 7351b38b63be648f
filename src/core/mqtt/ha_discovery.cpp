/*
 * Builds Home Assistant discovery configs from a table of pack-level entities, each with a
 * predicate deciding whether a reading carries it, followed by one voltage sensor per cell and one
 * temperature sensor per probe. Every config shares one device object and goes through Config,
 * which fixes its topic, ids, availability and retained QoS 1 delivery. DiscoveryShape condenses
 * exactly what decides that set of configs, so a caller can compare two shapes and resend
 * discovery only when they differ.
 */
#include "core/mqtt/ha_discovery.h"

#include <nlohmann/json.hpp>

#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt {
namespace {

using json = nlohmann::ordered_json;

// One pack-level entity: how Config names, topics and formats it, and the predicate on a reading
// that decides whether it is sent at all.
struct Entity {
  const char* object;       // last topic level and unique_id suffix
  const char* component;    // "sensor" or "binary_sensor"
  const char* nameKey;      // catalogue key of the entity's name
  const char* deviceClass;  // nullptr: none
  const char* unit;         // nullptr: none
  const char* stateClass;   // nullptr: none
  const char* valueTemplate;
  int precision;            // suggested display precision, -1 none
  bool (*present)(const PackReading&);
};

// Each predicate tests one optional of the reading; HasTemperatureRange looks only at
// temperatureMin and HasFets only at chargeFet, though each governs two entities.
bool Always(const PackReading&) { return true; }
bool HasSoh(const PackReading& r) { return r.soh.has_value(); }
bool HasTemperatureRange(const PackReading& r) { return r.temperatureMin.has_value(); }
bool HasAmbient(const PackReading& r) { return r.ambientTemperature.has_value(); }
bool HasPcb(const PackReading& r) { return r.pcbTemperature.has_value(); }
bool HasFets(const PackReading& r) { return r.chargeFet.has_value(); }

// The pack-level entities; cells and probes follow, one each.
constexpr Entity kEntities[] = {
    {"voltage", "sensor", "mqtt.entity.voltage", "voltage", "V", "measurement", "{{ value_json.voltage }}", 2, Always},
    {"current", "sensor", "mqtt.entity.current", "current", "A", "measurement", "{{ value_json.current }}", 2, Always},
    {"power", "sensor", "mqtt.entity.power", "power", "W", "measurement",
     "{{ (value_json.voltage * value_json.current) | round(1) }}", 1, Always},
    {"soc", "sensor", "mqtt.entity.soc", "battery", "%", "measurement", "{{ value_json.soc }}", 0, Always},
    {"soh", "sensor", "mqtt.entity.soh", nullptr, "%", "measurement", "{{ value_json.soh }}", 0, HasSoh},
    {"remaining_capacity", "sensor", "mqtt.entity.remaining_capacity", nullptr, "Ah", "measurement",
     "{{ value_json.remaining_capacity }}", 2, Always},
    {"full_capacity", "sensor", "mqtt.entity.full_capacity", nullptr, "Ah", "measurement",
     "{{ value_json.full_capacity }}", 2, Always},
    {"cycles", "sensor", "mqtt.entity.cycles", nullptr, nullptr, "total_increasing", "{{ value_json.cycles }}", 0,
     Always},
    {"cell_min", "sensor", "mqtt.entity.cell_min", "voltage", "V", "measurement", "{{ value_json.cell_min }}", 3,
     Always},
    {"cell_max", "sensor", "mqtt.entity.cell_max", "voltage", "V", "measurement", "{{ value_json.cell_max }}", 3,
     Always},
    {"cell_delta", "sensor", "mqtt.entity.cell_delta", "voltage", "V", "measurement", "{{ value_json.cell_delta }}", 3,
     Always},
    {"temperature_min", "sensor", "mqtt.entity.temperature_min", "temperature", "°C", "measurement",
     "{{ value_json.temperature_min }}", 1, HasTemperatureRange},
    {"temperature_max", "sensor", "mqtt.entity.temperature_max", "temperature", "°C", "measurement",
     "{{ value_json.temperature_max }}", 1, HasTemperatureRange},
    {"ambient_temperature", "sensor", "mqtt.entity.ambient_temperature", "temperature", "°C", "measurement",
     "{{ value_json.ambient_temperature }}", 1, HasAmbient},
    {"pcb_temperature", "sensor", "mqtt.entity.pcb_temperature", "temperature", "°C", "measurement",
     "{{ value_json.pcb_temperature }}", 1, HasPcb},
    {"charge_fet", "binary_sensor", "mqtt.entity.charge_fet", "power", nullptr, nullptr,
     "{{ 'ON' if value_json.charge_fet else 'OFF' }}", -1, HasFets},
    {"discharge_fet", "binary_sensor", "mqtt.entity.discharge_fet", "power", nullptr, nullptr,
     "{{ 'ON' if value_json.discharge_fet else 'OFF' }}", -1, HasFets},
    {"protection", "binary_sensor", "mqtt.entity.protection", "problem", nullptr, nullptr,
     "{{ 'ON' if value_json.protection else 'OFF' }}", -1, Always},
};

// The identifiers array holds just the pack id, so all entities of one pack group under one
// device; model is left out when empty.
json DeviceJson(const PackDevice& device) {
  json d = {{"identifiers", json::array({device.id})}, {"name", device.name}, {"manufacturer", "MORVANETOOLS"}};
  if (!device.model.empty()) d["model"] = device.model;
  return d;
}

MqttMessage Config(const TopicLayout& layout, const PackDevice& device, const json& deviceJson, const char* component,
                   const std::string& object, const std::string& name, const char* deviceClass, const char* unit,
                   const char* stateClass, const std::string& valueTemplate, int precision) {
  json c;
  c["name"] = name;
  // unique_id joins device id and object: device "p1" with object "soc" gives "p1_soc".
  c["unique_id"] = device.id + "_" + object;
  c["state_topic"] = layout.StateTopic(device.id);
  c["value_template"] = valueTemplate;
  if (deviceClass) c["device_class"] = deviceClass;
  if (unit) c["unit_of_measurement"] = unit;
  if (stateClass) c["state_class"] = stateClass;
  if (precision >= 0) c["suggested_display_precision"] = precision;
  // With availability_mode "all", an entity counts as available only while both the client-wide
  // topic and the pack's own topic say so.
  c["availability"] = json::array({{{"topic", layout.ClientAvailabilityTopic()}},
                                   {{"topic", layout.AvailabilityTopic(device.id)}}});
  c["availability_mode"] = "all";
  c["device"] = deviceJson;
  MqttMessage m;
  // A layout prefix "homeassistant", component "sensor", id "p1" and object "soc" give
  // "homeassistant/sensor/p1/soc/config".
  m.topic = layout.discoveryPrefix + "/" + component + "/" + device.id + "/" + object + "/config";
  // Compact output without ASCII escaping; error_handler_t::replace puts U+FFFD in place of
  // invalid UTF-8 in a name instead of throwing.
  m.payload = c.dump(-1, ' ', false, json::error_handler_t::replace);
  m.qos = 1;
  // Retained at QoS 1, so the broker keeps the latest config for any subscriber that arrives
  // later.
  m.retain = true;
  return m;
}

}  // namespace

std::vector<MqttMessage> DiscoveryMessages(const TopicLayout& layout, const PackDevice& device,
                                           const PackReading& reading, Language lang) {
  std::vector<MqttMessage> out;
  const json deviceJson = DeviceJson(device);
  for (const Entity& e : kEntities) {
    // Entities whose value the reading lacks get no config at all.
    if (!e.present(reading)) continue;
    out.push_back(Config(layout, device, deviceJson, e.component, e.object, std::string(Tr(e.nameKey, lang)),
                         e.deviceClass, e.unit, e.stateClass, e.valueTemplate, e.precision));
  }
  for (size_t i = 0; i < reading.cells.size(); ++i) {
    // Cells count from 1 in object and name but from 0 in the template: the third cell is "cell_3"
    // and reads value_json.cells[2].
    const std::string n = std::to_string(i + 1);
    out.push_back(Config(layout, device, deviceJson, "sensor", "cell_" + n,
                         TrFill("mqtt.entity.cell", lang, {{"number", n}}), "voltage", "V", "measurement",
                         "{{ value_json.cells[" + std::to_string(i) + "] }}", 3));
  }
  // A reading with no temperatures list gets no probe sensors, the same as an empty list.
  const size_t probes = reading.temperatures ? reading.temperatures->size() : 0;
  for (size_t i = 0; i < probes; ++i) {
    const std::string n = std::to_string(i + 1);
    out.push_back(Config(layout, device, deviceJson, "sensor", "temperature_" + n,
                         TrFill("mqtt.entity.temperature", lang, {{"number", n}}), "temperature", "°C", "measurement",
                         "{{ value_json.temperatures[" + std::to_string(i) + "] }}", 1));
  }
  return out;
}

std::string DiscoveryShape(const PackDevice& device, const PackReading& r) {
  // Id, name and model come first, newline-separated, then "cells,probes" and one '0' or '1' per
  // table entry in table order; with 16 cells, 4 probes and all 18 entities present the tail is
  // "16,4" followed by eighteen '1's, and the fixed bit count keeps the numbers apart from the
  // bits.
  std::string shape = device.id + '\n' + device.name + '\n' + device.model + '\n';
  shape += std::to_string(r.cells.size()) + ',' + std::to_string(r.temperatures ? r.temperatures->size() : 0);
  for (const Entity& e : kEntities) shape += e.present(r) ? '1' : '0';
  return shape;
}

}  // namespace mt
