/*
 * Merges the subsystem text tables into one key index on first use and answers lookups from it. Tr
 * falls back to the key itself when no entry exists.
 */
#include "core/text/catalogue.h"

#include <string>
#include <unordered_map>

namespace mt {
namespace {

const std::unordered_map<std::string_view, const TextTriple*>& Index() {
  // Built once on the first call, thread-safe under the static-local rule, and never freed.
  static const auto* index = [] {
    auto* map = new std::unordered_map<std::string_view, const TextTriple*>();
    for (auto table : {CommTexts(), MonitoringTexts(), ParameterTexts(), MaintenanceTexts(),
                       FirmwareTexts(), ShellTexts(), AppPageTexts(), CliTexts(), CliInputTexts(),
                       TrendTexts(), FormatTexts()}) {
      // emplace keeps the first entry of a key, so when a key repeats, the table earlier in this
      // list wins.
      for (const auto& t : table) map->emplace(t.key, &t);
    }
    return map;
  }();
  return *index;
}

}  // namespace

const TextTriple* FindText(std::string_view key) {
  const auto& index = Index();
  auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}

std::string_view Tr(std::string_view key, Language lang) {
  const TextTriple* t = FindText(key);
  return t ? Pick(*t, lang) : key;
}

}  // namespace mt
