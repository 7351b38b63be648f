/*
 * Holds one settings row per kind of board job and hands it out by indexing the table with the
 * kind's value. Two compile-time checks tie the table to the enum. SessionFor turns a row plus a
 * link into the settings RunBoardJob opens its session with.
 */
#include "core/comm/board_job.h"

#include <iterator>

namespace mt {
namespace {

using K = BoardJobKind;
constexpr StopBitsChoice kOne = StopBitsChoice::kOne;
constexpr StopBitsChoice kConfigured = StopBitsChoice::kConfigured;

// Polling and the short page jobs open with one stop bit whatever the
// settings say; the parameter read and write, the history read and the
// download use the configured ones.
constexpr MessageIcon kError = MessageIcon::kError;
// These short aliases keep each table row to one or two lines.
constexpr MessageIcon kQuestion = MessageIcon::kQuestion;
constexpr const char* kErrorTitle = "title.error";

// The columns follow BoardJobInfo: kind, wait limit in ms, stop bits, busy and open-failure
// catalogue keys, title key, then icon. Polling waits 0 ms, so it takes the port only when the
// port is free at once.
constexpr BoardJobInfo kJobs[] = {
    {K::kPolling, 0, kOne, "maint.port_occupied", "poll.status.1", kErrorTitle, kError},
    {K::kParameterRead, 3000, kConfigured, "param.port_busy", "param.read.port_error", "title.prompt", kQuestion},
    {K::kParameterWrite, 5000, kConfigured, "param.write.port_busy", "param.write.port_error", "title.prompt",
     kQuestion},
    {K::kCalibration, 5000, kOne, "maint.port_occupied", "maint.port_open_failed", kErrorTitle, kError},
    {K::kCommand, 5000, kOne, "maint.port_occupied", "maint.port_open_failed_cn", kErrorTitle, kError},
    {K::kSettings, 3000, kOne, "maint.port_occupied_cn", "maint.port_open_failed_cn", kErrorTitle, kError},
    {K::kHistoryShort, 3000, kOne, "maint.port_occupied_cn", "maint.port_open_failed_cn", kErrorTitle, kError},
    {K::kHistoryRead, 5000, kConfigured, "history.port_occupied", "history.status.1", "title.error_caps", kQuestion},
    {K::kModbus, 2000, kOne, "maint.port_occupied_cn", "maint.port_open_failed_cn", kErrorTitle, kError},
    {K::kDownload, 5000, kConfigured, "firmware.dialog.port_busy", "firmware.download.1", "firmware.caption.load_error",
     kQuestion},
};
// Adding a kind needs a row here, and this size check assumes kDownload stays the last kind.
static_assert(std::size(kJobs) == static_cast<size_t>(K::kDownload) + 1, "one row per kind of job");

constexpr bool RowsInOrder() {
  for (size_t i = 0; i < std::size(kJobs); ++i) {
    if (static_cast<size_t>(kJobs[i].kind) != i) return false;
  }
  return true;
}
// JobInfo indexes the array by the kind's value, so a row out of place would hand out another
// job's settings; this check fails the build instead.
static_assert(RowsInOrder(), "the rows follow the kinds' order");

}  // namespace

// For example, kCommand is index 4, giving a 5000 ms wait and one stop bit.
const BoardJobInfo& JobInfo(BoardJobKind kind) { return kJobs[static_cast<size_t>(kind)]; }

SessionSettings SessionFor(BoardJobKind kind, const LinkSettings& link) {
  const BoardJobInfo& info = JobInfo(kind);
  return {link, info.waitLimitMs, info.stopBits};
}

}  // namespace mt
