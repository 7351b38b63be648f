// The language catalogue: one key names one text in the whole tool. A key
// held in two subsystem tables is found in only one of them, so editing the
// other changes nothing on screen.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/text/catalogue.h"

namespace mt {
namespace {

TEST(Catalogue, EveryKeyIsHeldOnce) {
  const std::pair<const char*, std::span<const TextTriple>> tables[] = {
      {"comm", CommTexts()},           {"monitoring", MonitoringTexts()}, {"parameter", ParameterTexts()},
      {"maintenance", MaintenanceTexts()}, {"firmware", FirmwareTexts()}, {"shell", ShellTexts()},
      {"app pages", AppPageTexts()}, {"cli", CliTexts()},
  };
  std::map<std::string, std::string> seenIn;
  for (const auto& [table, texts] : tables) {
    for (const TextTriple& t : texts) {
      const auto [at, fresh] = seenIn.emplace(std::string(t.key), table);
      EXPECT_TRUE(fresh) << '"' << t.key << "\" is in the " << at->second << " table and again in the "
                         << table << " table";
    }
  }
}

}  // namespace
}  // namespace mt
