// Fuzzes the live-data log reader behind the trend charts and bmsctl plot:
// any file content reads or is refused, never a crash, an overrun or a
// hang; every reading kept stays inside the record (at most 32 cells and 8
// probes), in time order, and every row is either read or counted broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/monitoring/live_log_reader.h"
#include "core/monitoring/trend_series.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  mt::TrendModel model(1);
  mt::LogReadReport report;
  if (mt::ReadLiveLogContent(content, "fuzz.xls", model, report) != mt::LogReadOutcome::kRead) return 0;
  if (report.rows != model.Size() + report.leftOut) __builtin_trap();
  for (size_t i = 0; i < model.Size(); ++i) {
    const mt::TrendRecord& r = model.At(i);
    if (r.cellCount > mt::kMaxCells || r.probeCount > mt::kMaxProbes) __builtin_trap();
    if (i > 0 && r.timeMs < model.At(i - 1).timeMs) __builtin_trap();
  }
  // Drawing what was read: every panel decimates within its columns.
  for (int p = 0; p < mt::kTrendPanelCount; ++p) {
    const auto series = mt::DecimatePanel(model, static_cast<mt::TrendPanel>(p), {model.FirstTime(), model.LastTime(), 64});
    for (const auto& s : series)
      if (s.points.size() > 2 * (64 + 3)) __builtin_trap();
  }
  return 0;
}
