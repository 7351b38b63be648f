#include "cli/cli_context.h"

// Linux: SIGINT, SIGTERM and SIGHUP cancel the run.
#include <signal.h>

namespace mt::cli {
namespace {

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first signal asks the running job to stop at its next safe point; a
// second one ends the process at once, by the signal's own default action.
void OnCancelSignal(int signal) {
  if (RunCancel().IsCancelled()) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    return;
  }
  RunCancel().Cancel();
}

}  // namespace

void InstallCancelSignals() {
  struct sigaction action {};
  action.sa_handler = OnCancelSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kCancelSignals) ::sigaction(s, &action, nullptr);
}

}  // namespace mt::cli
