#pragma once
// History export: the texts of the history list as a tab-separated GBK text
// file with CR LF line ends, which spreadsheet programs open as a table.
#include <string>

#include "core/maintenance/history_record.h"
#include "core/maintenance/maintenance_port.h"
#include "core/text/language.h"

namespace mt {

inline constexpr size_t kHistoryExportColumns = 15;

enum HistoryExportResult : int {
  kHistoryExportWritten = 0,
  kHistoryExportOpenFailed = 1,
  kHistoryExportEmpty = 2,  // the file holds the header alone
};

// The name an export proposes, in the interface language: "历史数据YYYYMMDD.xls",
// "歷史數據YYYYMMDD.xls", "HistoryYYYYMMDD.xls" (UTF-8).
std::string HistoryExportFileName(int year, int month, int day, Language lang);
// The file's bytes: the header line (the same Chinese line whatever the
// list's language: it is the file's format), then one line per record of
// the last read (rows not received are empty), each field followed by a tab.
std::string BuildHistoryExport(const HistoryList& list);
// Creates or empties `path` and writes BuildHistoryExport into it.
int WriteHistoryExport(const std::string& path, const HistoryList& list);
// No message when written.
MaintenanceMessage HistoryExportMessage(int result);

}  // namespace mt
