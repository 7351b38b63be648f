/*
 * Holds every exit code with its meaning in one array. ExitCodes exposes the array as a span, and
 * ExitCodeTable renders it as the help footer, one indented line per entry under a heading.
 */
#include "cli/exit_codes.h"

namespace mt::cli {
namespace {

// Entries print in this order, ascending by code, and each meaning spells out when its code is
// returned.
constexpr ExitCodeEntry kCodes[] = {
    {kExitDone, "done"},
    {kExitFailed,
     "failed: the port did not open or stayed occupied, the board did not answer or refused, a download failed, "
     "or a result could not be written"},
    {kExitBadInput, "bad input: an option, file, value or rule was refused; nothing was sent to the board"},
    {kExitDifferences,
     "differences: the board and the file differ (params diff, params write --dry-run), or fields did not take "
     "(params write --verify)"},
    {kExitCancelled,
     "cancelled by SIGINT, SIGTERM or SIGHUP at a safe point: a job in the setting mode left it without storing, "
     "a history read kept the records received, a download left the board in its boot loader (monitor ends this "
     "way normally and exits 0 once a cycle succeeded); a second signal ends bmsctl at once"},
};

}  // namespace

std::span<const ExitCodeEntry> ExitCodes() { return kCodes; }

std::string ExitCodeTable() {
  std::string table = "Exit codes:\n";
  // Each line reads like "  2  bad input: ...": two spaces, the number, two spaces, then the text.
  for (const auto& e : kCodes) table += "  " + std::to_string(e.code) + "  " + e.meaning + "\n";
  return table;
}

}  // namespace mt::cli
