#pragma once
// A history of the simulated pack, as a live-data log of the tool's own
// format: something to open in the trend charts without a board (the
// screenshot tour), and full-size logs for the benchmarks.
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

#include "core/monitoring/pack_status.h"
#include "sim/live_pack.h"

namespace mt::sim {

// `count` readings of the simulated pack `stepSeconds` apart, as a polling
// cycle decodes them, the first at the pack's start.
void ForEachDemoReading(size_t count, double stepSeconds, int cells, int probes,
                        const std::function<void(size_t index, const PackStatus& status)>& take);

// Writes `rows` one-second readings from `start` (local time) as a live-data
// log `directory`/`name` with its follow-on files. False when a file
// cannot be written.
bool WriteDemoLog(const std::string& directory, const std::string& name, size_t rows, std::time_t start,
                  int cells = kDemoCells, int probes = 4);

}  // namespace mt::sim
