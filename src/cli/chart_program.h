#pragma once
// bmsctl plot has its charts drawn by the desktop app's chart program
// (morvanetools-plot), so that bmsctl links no GUI library. It is found
// beside bmsctl (the build tree, a portable copy) or in the app package's
// private folder of the same install (/usr/bin/bmsctl ->
// /usr/libexec/morvanetools/morvanetools-plot), and run by its full path
// with its arguments as they are: no shell, no search of PATH. (Linux: the
// folder is read from /proc/self/exe, chart_program.cpp; Windows:
// morvanetools-plot.exe, started with CreateProcessW, chart_program_win32.cpp.)
#include <optional>
#include <string>
#include <vector>

#include "core/comm/cancel_token.h"

namespace mt::cli {

// The chart program's full path, or nothing when this install has none
// (bmsctl without the morvanetools package).
std::optional<std::string> FindChartProgram();

// What to tell the technician, as catalogue keys: the chart program is
// missing; it stopped without drawing ({program}). The advice is the
// system's (a package on Linux, an .exe beside bmsctl.exe on Windows).
struct ChartProgramTexts {
  const char* missing;
  const char* failed;
};
ChartProgramTexts ChartProgramMessages();

struct ProgramEnd {
  bool started = false;   // false: it could not be started at all
  bool exited = false;    // it ended by itself, with exitCode
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, when not exited
};

// Runs `path` with `args` (argv[1..]), stdin, stdout and stderr shared, and
// waits for its end. When `cancel` fires meanwhile (a signal to bmsctl
// alone), the program is asked to stop with SIGTERM and waited for.
ProgramEnd RunProgram(const std::string& path, const std::vector<std::string>& args, const CancelToken* cancel);

}  // namespace mt::cli
