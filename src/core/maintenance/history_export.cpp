/*
 * Builds the export file from a received history list: a fixed Chinese header, then one
 * tab-separated line per record ending in CR LF. The whole text is converted from UTF-8 to GBK at
 * the end, and WriteHistoryExport writes it in one piece.
 */
#include "core/maintenance/history_export.h"

#include <cstdio>
#include <fstream>

#include "core/files/whole_file.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"
#include "core/text/gbk.h"

namespace mt {

namespace {

// The header line's fields: a file format, read by scripts and spreadsheets,
// so the same Chinese line in every interface language.
constexpr const char* kHeader[kHistoryExportColumns] = {
    "时间",         "保存类型",     "总电压(V)",    "电流(A)",      "剩余容量(Ah)",
    "满充容量(Ah)", "最高单体(V)",  "最高序号",     "最低单体(V)",  "最低序号",
    "最高温度(℃)",  "最低温度(℃)",  "环境温度(℃)",  "PCB温度(℃)",   "MOS状态",
};

}  // namespace

std::string HistoryExportFileName(int year, int month, int day, Language lang) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
  // The date is zero-padded into eight digits (month 3 and day 7 become 03 and 07) and fills the
  // catalogue text's {date} field.
  return TrFill("history.export.file_name", lang, {{"date", std::string(date)}});
}

std::string BuildHistoryExport(const HistoryList& list) {
  std::string utf8;
  for (size_t c = 0; c < kHistoryExportColumns; ++c) {
    utf8 += kHeader[c];
    utf8 += '\t';
  }
  utf8 += "\r\n";
  // Stands in for rows counted by recordCount but never received, so each counted record still
  // gets a line, with empty fields.
  static const HistoryRow kEmptyRow{};
  for (size_t i = 0; i < list.recordCount; ++i) {
    const HistoryRow& row = i < list.rows.size() ? list.rows[i] : kEmptyRow;
    utf8 += 'T';
    // The time column, then columns 2 to 15; the record number is not exported.
    utf8 += row[1];
    utf8 += '\t';
    for (size_t c = 2; c < kHistoryColumns; ++c) {
      utf8 += row[c];
      utf8 += '\t';
    }
    utf8 += "\r\n";
  }
  return Utf8ToGbk(utf8);
}

HistoryExportOutcome WriteHistoryExport(const std::string& path, const HistoryList& list) {
  if (WriteWholeFile(path, BuildHistoryExport(list)) != WholeFileResult::kWritten) {
    return HistoryExportOutcome::kOpenFailed;
  }
  // The file is written even when it holds no records, so kNoRecords still leaves a header-only
  // file on disk.
  return list.recordCount == 0 ? HistoryExportOutcome::kNoRecords : HistoryExportOutcome::kDone;
}

MaintenanceMessage HistoryExportMessage(HistoryExportOutcome outcome) {
  switch (outcome) {
    case HistoryExportOutcome::kOpenFailed: return ErrorMessage("history.export.open_failed");
    case HistoryExportOutcome::kNoRecords: return ErrorMessage("history.export.empty");
    // Only a file written with records gets no message.
    case HistoryExportOutcome::kDone: break;
  }
  return NoMessage();
}

}  // namespace mt
