/*
 * Steps one simulated pack through time and decodes each step's register data into a PackStatus,
 * the way a polling cycle would. WriteDemoLog feeds those readings, one second apart, into a
 * LiveLog row by row.
 */
#include "sim/demo_history.h"

#include "core/monitoring/live_log.h"

namespace mt::sim {

void ForEachDemoReading(size_t count, double stepSeconds, int cells, int probes,
                        const std::function<void(size_t index, const PackStatus& status)>& take) {
  LivePack pack(1, cells);
  pack.ntcCount = probes;
  pack.Advance(0);  // the probes just added get their readings
  PackStatus status;
  for (size_t i = 0; i < count; ++i) {
    // The first reading is taken at the pack's start, so time only advances from the second
    // reading on.
    if (i > 0) pack.Advance(stepSeconds);
    DecodeBasicInfo(pack.BasicInfo(), status);
    DecodeCellVoltages(pack.CellVoltages(), status);
    DecodeHardwareVersion(pack.HardwareText(), status);
    take(i, status);
  }
}

bool WriteDemoLog(const std::string& directory, const std::string& name, size_t rows, std::time_t start, int cells,
                  int probes) {
  LiveLog log;
  if (!log.Start(directory, name)) return false;
  bool written = true;
  ForEachDemoReading(rows, 1.0, cells, probes, [&](size_t i, const PackStatus& status) {
    const std::time_t t = start + static_cast<std::time_t>(i);
    std::tm local{};
    // Row i is stamped start + i seconds, in local time.
    localtime_r(&t, &local);
    // The trailing && keeps `written` false once any row fails, while the later rows are still
    // appended.
    written = log.AppendLogRow(status, local) == LogAppendResult::kWritten && written;
  });
  return written;
}

}  // namespace mt::sim
