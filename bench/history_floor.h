#pragma once
// The floor of reading a history log at a line speed: one request per
// record plus the summary, the 20 ms pause before each, 8 request bytes and
// a reply of 8 + data bytes, 10 bits a byte on the wire, and the 50 ms
// pause at the end. Shared by the operation's benchmark and the history
// page's.
#include "core/maintenance/history_record.h"

namespace mt::bench {

inline double HistoryReadFloorSeconds(int records, double baud) {
  const double byteSeconds = 10.0 / baud;
  const int requests = records + 1;
  const double replyBytes = (8.0 + 4.0) + records * (8.0 + kHistoryRecordBytes);
  return requests * 0.020 + 0.050 + (requests * 8.0 + replyBytes) * byteSeconds;
}

}  // namespace mt::bench
