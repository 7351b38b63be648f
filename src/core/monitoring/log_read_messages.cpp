/*
 * Turns the outcome and report of reading a saved live-data log into translated texts through
 * TrFill: either one failure sentence, or up to three report lines.
 */
#include "core/monitoring/log_read_messages.h"

#include "core/text/fill.h"

namespace mt {

std::string LogReadFailureText(LogReadOutcome outcome, const std::string& path, const LogReadReport& report,
                               Language lang) {
  // Only an open failure passes report.error as the reason; every other outcome that reaches here
  // gets the not-a-log text.
  if (outcome == LogReadOutcome::kCannotOpen)
    return TrFill("trend.log.cannot_open", lang, {{"file", path}, {"reason", report.error}});
  return TrFill("trend.log.not_a_log", lang, {{"file", path}});
}

std::vector<std::string> LogReadReportLines(const std::string& name, const LogReadReport& report, size_t kept,
                                            Language lang) {
  std::vector<std::string> lines;
  lines.push_back(TrFill("trend.log.state", lang, {{"file", name}, {"rows", report.rows}, {"files", report.files.size()}}));
  // The line needs both a broken count and a recorded problem; only the front entry of firstBroken
  // is named, whatever the count.
  if (report.brokenRows > 0 && !report.firstBroken.empty()) {
    const LogRowProblem& first = report.firstBroken.front();
    lines.push_back(
        TrFill("trend.log.broken", lang, {{"broken", report.brokenRows}, {"file", first.file}, {"line", first.line}}));
  }
  if (report.leftOut > 0) lines.push_back(TrFill("trend.log.left_out", lang, {{"kept", kept}, {"count", report.leftOut}}));
  return lines;
}

}  // namespace mt
