#pragma once
// How bmsctl status and monitor print the records of a polling cycle: the
// pack page as text, compact one-line forms, and JSON.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/monitoring/pack_display.h"
#include "core/monitoring/pack_status.h"

namespace mt::cli {

// Every PackStatus field by its name, raw board units; arrays cut to their counts.
nlohmann::ordered_json PackRecordJson(const PackStatus& status);
// The same values converted to units, the unit in each key (V, A, Ah, C, percent).
nlohmann::ordered_json PackUnitsJson(const PackStatus& status);
// The page's texts keyed by their English captions (without the colon).
nlohmann::ordered_json PackDisplayJson(const PackDisplay& display);
// The old all-packs entries, each field by name in raw units.
nlohmann::ordered_json LegacyJson(const LegacyPackList& list);
// The parallel-mode summary: the bank's header fields and every present pack.
nlohmann::ordered_json ParallelJson(const ParallelSummary& summary);

// The pack page as text: summary fields, cell list, MOSFETs, lit indicators.
std::string PackPageText(const PackDisplay& display);

// One line for a single-board record; the all-packs forms give one line per pack.
std::string CompactPackLine(const PackStatus& status);
std::vector<std::string> CompactLegacyLines(const LegacyPackList& list);
std::vector<std::string> CompactParallelLines(const ParallelSummary& summary);

// JSON text that is valid UTF-8 whatever the board sent.
std::string DumpJson(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace mt::cli
