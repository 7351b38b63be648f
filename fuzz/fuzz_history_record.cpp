// Fuzzes the history log's record decoder and the list and export built
// from it: any record bytes the board sends give a row of texts, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/maintenance/history_export.h"
#include "core/maintenance/history_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  mt::HistoryList list;
  list.lang = mt::LanguageFromIndex(size ? data[0] % 3 : 0);
  // The bytes as one record, then cut into records of the board's size.
  list.Add(mt::DecodeHistoryRecord(bytes));
  for (size_t at = 0; at + mt::kHistoryRecordBytes <= size; at += mt::kHistoryRecordBytes) {
    list.Add(mt::DecodeHistoryRecord(bytes.subspan(at, mt::kHistoryRecordBytes)));
  }
  list.recordCount = static_cast<uint16_t>(list.rows.size());
  (void)mt::BuildHistoryExport(list);
  return 0;
}
