#pragma once
// The trend data of a time window as a CSV table for spreadsheets: UTF-8
// with a byte-order mark (so spreadsheet programs take it as UTF-8), one
// row per reading, column titles in the interface language.
#include <cstdint>
#include <string>

#include "core/monitoring/trend_model.h"
#include "core/text/language.h"

namespace mt {

// The table of readings in [fromMs, toMs]; times in local wall-clock time.
std::string TrendCsv(const TrendModel& model, int64_t fromMs, int64_t toMs, Language lang);
// The same into a file, written whole (a failed or interrupted export leaves
// no half file under its name); false when it cannot be written.
[[nodiscard]] bool WriteTrendCsv(const std::string& path, const TrendModel& model, int64_t fromMs, int64_t toMs,
                                 Language lang);

}  // namespace mt
