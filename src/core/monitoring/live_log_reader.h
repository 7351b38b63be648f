#pragma once
// Reading a live-data log back for the trend charts: the ".xls" file the
// tool wrote while "Save Data" was ticked (GBK, tab-separated, a header line
// that names its cell and probe columns) and its follow-on files
// "1#-<name>", "2#-<name>", ... joined in order. A row that does not read
// as the tool writes it is counted and skipped; nothing in a file can stop
// the rest from being read.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/monitoring/trend_model.h"

namespace mt {

enum class [[nodiscard]] LogReadOutcome {
  kRead,         // the file was a live-data log (it may have had no rows)
  kCannotOpen,   // the chosen file could not be opened
  kNotALiveLog,  // it opened, but its first line is not a live-data log's header
};

struct LogRowProblem {
  std::string file;  // the file's name, without folder
  size_t line = 0;   // 1-based
};

struct LogReadReport {
  std::vector<std::string> files;  // paths read, in order
  size_t rows = 0;                 // rows read into the model
  size_t brokenRows = 0;           // rows skipped
  std::vector<LogRowProblem> firstBroken;  // where the first few were
  size_t leftOut = 0;              // the oldest rows beyond what the model holds
  std::string error;               // why the chosen file could not be opened
};

// Readings a log opened for plotting keeps at most: almost six days at one
// row a second, under 60 MB.
inline constexpr size_t kMaxLogReadings = 500'000;
inline constexpr size_t kMaxReportedBroken = 10;

// The chosen file, then each follow-on file that exists, in order. A chosen
// "<n>#-<name>" is followed by "<n+1>#-<name>" and so on.
std::vector<std::string> LiveLogFiles(const std::string& path);

// Reads the log at `path` and its follow-on files into `model` (reset to
// hold every row, up to kMaxLogReadings, the latest kept).
LogReadOutcome ReadLiveLog(const std::string& path, TrendModel& model, LogReadReport& report);
// The same for the content of one file named `name` (no follow-on files).
LogReadOutcome ReadLiveLogContent(std::string_view content, const std::string& name, TrendModel& model,
                                  LogReadReport& report);

}  // namespace mt
