#pragma once
// What the technician is told after opening a saved live-data log for the
// charts, the same in the app and in bmsctl plot.
#include <cstddef>
#include <string>
#include <vector>

#include "core/monitoring/live_log_reader.h"
#include "core/text/language.h"

namespace mt {

// Why the log at `path` did not open (`outcome` is not kRead).
std::string LogReadFailureText(LogReadOutcome outcome, const std::string& path, const LogReadReport& report,
                               Language lang);

// What was read from the log named `name`: its rows and files, then where
// the first broken row is and how many readings were left out, when there
// are any. `kept` is the readings the model holds.
std::vector<std::string> LogReadReportLines(const std::string& name, const LogReadReport& report, size_t kept,
                                            Language lang);

}  // namespace mt
