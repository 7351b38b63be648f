#pragma once
// History export: the texts of the history list as a tab-separated GBK text
// file with CR LF line ends, which spreadsheet programs open as a table.
#include <string>

#include "core/maintenance/history_record.h"
#include "core/maintenance/maintenance_port.h"
#include "core/text/language.h"

namespace mt {

inline constexpr size_t kHistoryExportColumns = 15;

enum class [[nodiscard]] HistoryExportOutcome : uint8_t {
  kDone,        // written
  kNoRecords,   // written, but the file holds the header alone (no read, or an empty log)
  kOpenFailed,  // the file could not be written
};

// The name an export proposes, in the interface language: "历史数据YYYYMMDD.xls",
// "歷史數據YYYYMMDD.xls", "HistoryYYYYMMDD.xls" (UTF-8).
std::string HistoryExportFileName(int year, int month, int day, Language lang);
// The file's bytes: the header line (the same Chinese line whatever the
// list's language: it is the file's format), then one line per record of
// the last read (rows not received are empty), each field followed by a tab.
std::string BuildHistoryExport(const HistoryList& list);
// Writes BuildHistoryExport into `path`, whole.
HistoryExportOutcome WriteHistoryExport(const std::string& path, const HistoryList& list);
// No message when written with records.
MaintenanceMessage HistoryExportMessage(HistoryExportOutcome outcome);

}  // namespace mt
