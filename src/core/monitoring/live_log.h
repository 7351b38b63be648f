#pragma once
// The live data log: while logging is on, every successful single-board
// refresh appends one tab-separated line to a ".xls" file that spreadsheet
// programs open. GBK text, CR LF line ends, a header line first; after 14401
// lines (header included) the log goes on in "<n>#-<name>" beside it.
//
// A row whose file cannot be opened is kept (up to 14400 rows) and written
// before the next row once the file opens again; the caller is told.
#include <ctime>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "core/monitoring/pack_status.h"

namespace mt {

enum class LogAppendResult {
  kWritten,   // the row (and any kept rows before it) reached the file
  kKept,      // the file could not be opened; the row waits for the next try
  kDropped,   // the file could not be opened and the waiting rows were full: the oldest was dropped
};

class LiveLog {
 public:
  static constexpr size_t kRowsPerFile = 14400;
  static constexpr size_t kMaxWaitingRows = 14400;

  // Creates (truncates) the chosen file; false when it cannot be created.
  // Starts again at file index 0 with no rows waiting. With `truncate` false
  // an existing file is kept and the rows follow its content (a new header
  // line first), as for a follow-on file from an earlier run.
  bool Start(const std::string& directory, const std::string& fileName, bool truncate = true);
  // Appends the record as one row, stamped with `now` (local time).
  LogAppendResult AppendLogRow(const PackStatus& status, const std::tm& now);
  LogAppendResult AppendLogRow(const PackStatus& status);

  size_t WaitingRows() const { return waiting_.size(); }
  int RowCounter() const { return rowCounter_; }
  // Data rows that reached a file since Start (headers not counted).
  size_t RowsWritten() const { return rowsWritten_; }
  unsigned FileIndex() const { return fileIndex_; }
  // The file rows go to now.
  std::string CurrentPath() const;

 private:
  std::string directory_;
  std::string fileName_;
  int rowCounter_ = 0;
  unsigned fileIndex_ = 0;
  size_t rowsWritten_ = 0;
  // Rows not yet written: the header they need (for their cell and probe
  // counts) and the line itself, both GBK.
  struct Row {
    std::string header;
    std::string line;
  };
  std::deque<Row> waiting_;
};

// The default file name offered when logging is switched on: "记录数据YYYYMMDD.xls".
std::string DefaultLogFileName(const std::tm& date);
// The header and the data line (UTF-8, each field ending in a tab, no line end).
std::string LogHeaderLine(const PackStatus& status);
std::string LogDataLine(const PackStatus& status, const std::tm& now);
// The protection column's name of each bit, bit 0 first (UTF-8, each ending in "-").
std::span<const std::string_view, 16> LogProtectionNames();

}  // namespace mt
