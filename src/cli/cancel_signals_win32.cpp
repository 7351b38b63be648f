#include "cli/cli_context.h"

// Windows: Ctrl+C and Ctrl+Break in the console cancel the run as SIGINT
// does on Linux; closing the console window, logging off and shutting down
// cancel it as SIGHUP and SIGTERM do.
#include <windows.h>

namespace mt::cli {
namespace {

// How long the system lets a handler run after the console window was
// closed is about five seconds; the run gets most of it to take the board
// out of its setting mode and end by itself (which ends this wait too).
constexpr int kCloseGraceSteps = 45;
constexpr DWORD kCloseGraceStepMs = 100;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // The first asks the running job to stop at its next safe point; a
      // second one goes on to the system's handler, which ends the process.
      if (RunCancel().IsCancelled()) return FALSE;
      RunCancel().Cancel();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: wait while the job winds down.
      RunCancel().Cancel();
      for (int i = 0; i < kCloseGraceSteps; ++i) ::Sleep(kCloseGraceStepMs);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

void InstallCancelSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace mt::cli
