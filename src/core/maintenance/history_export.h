#pragma once
// History export: the texts of the history list as a tab-separated GBK text
// file with CR LF line ends, which spreadsheet programs open as a table.
#include <string>

#include "core/maintenance/history_record.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

inline constexpr size_t kHistoryExportColumns = 15;

enum HistoryExportResult : int {
  kHistoryExportWritten = 0,
  kHistoryExportOpenFailed = 1,
  kHistoryExportEmpty = 2,  // the file holds the header alone
};

// "历史数据YYYYMMDD.xls" (UTF-8).
std::string HistoryExportFileName(int year, int month, int day);
// The file's bytes: the header line, then one line per record of the last
// read (rows not received are empty), each field followed by a tab.
std::string BuildHistoryExport(const HistoryList& list);
// Creates or empties `path` and writes BuildHistoryExport into it.
int WriteHistoryExport(const std::string& path, const HistoryList& list);
// No message when written.
MaintenanceMessage HistoryExportMessage(int result);

}  // namespace mt
