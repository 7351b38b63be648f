#pragma once
// What every bmsctl command shares: the global options, the link to the
// board (a real port, or the in-process simulated board with --demo), and
// the exit code the command leaves.
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "cli/exit_codes.h"
#include "core/comm/board_job.h"
#include "core/comm/cancel_token.h"
#include "core/comm/link_settings.h"
#include "core/parameters/parameter_set.h"
#include "core/text/language.h"

namespace CLI {
class App;
}
namespace mt::sim {
class Simulator;
}

namespace mt::cli {

// The one cancel token of this run: SIGINT, SIGTERM and SIGHUP cancel it
// (a second signal ends bmsctl at once); on Windows Ctrl+C, Ctrl+Break and
// closing the console do. Every job takes it.
CancelToken& RunCancel();
// Installs the handlers (main, before any command runs):
// cancel_signals_posix.cpp, cancel_signals_win32.cpp.
void InstallCancelSignals();

struct CliContext {
  std::string port;     // --port PATH, tcp://HOST:PORT or sim:
  bool demo = false;    // --demo
  uint32_t baud = 0;    // --baud (0: from Comfig.ini, else 9600)
  int stopBits = 1;     // --stop-bits 1|2
  int address = 0;      // --address 0..17
  Language lang = Language::kEnglish;  // --lang en|zh-CN|zh-TW (or 2|0|1); else Comfig.ini's, else the locale's
  bool json = false;    // --json
  bool trace = false;   // --trace
  Afe afe = Afe::kOz3717;  // --afe 0|1 (front-end chip type)
  int exitCode = 0;

  std::shared_ptr<sim::Simulator> demoBoard;

  ~CliContext();
  // The link settings for this run: --demo starts the simulated board on an
  // in-memory line (sim:) and uses it; else --port; else the port in
  // Comfig.ini. False with a message when there is no port to use or its
  // text names no line (tcp://host without a port).
  bool ResolveLink(LinkSettings& link, std::string& error);
  // ResolveLink, and on failure prints the message and leaves `exitCodeOnFailure`.
  bool ResolveLinkOrFail(LinkSettings& link, int exitCodeOnFailure);
  // Runs a board job of `kind` (its wait, stop bits and port texts from
  // the core's table) on this run's link with the run's cancel token: the
  // only way a command reaches the board. `entry(settings, hooks)` is one
  // of the core's job entry points (RunParameterRead, BootDownload, ...),
  // which go through the board-job runner. `opened` runs once the port is
  // taken, before the job. False when the job did not run: no usable link
  // (exit 2), the port stayed busy or did not open (exit 1), or the wait was
  // cancelled (exit 4), each with its message printed. True when it ran:
  // `result` holds its outcome, for the caller to report.
  template <BoardOutcome Outcome, typename Entry>
  bool RunEntry(BoardJobKind kind, Result<Outcome>& result, Entry&& entry, ProgressFn progress = {},
                std::function<void()> opened = {}, LinkSettings* linkOut = nullptr) {
    LinkSettings link;
    if (!ResolveLinkOrFail(link, kExitBadInput)) return false;
    if (linkOut) *linkOut = link;
    bool ran = false;
    const JobHooks hooks{Cancel(), std::move(progress), [&ran, &opened] {
                           ran = true;
                           if (opened) opened();
                         }};
    result = std::forward<Entry>(entry)(SessionFor(kind, link), hooks);
    if (ran) return true;
    ReportSessionFailure(kind, SessionEnd(result.outcome), result.openFailure, link);
    return false;
  }
  // The same for an operation over the open line: `job(const JobLine&)`
  // runs inside RunBoardJob.
  template <BoardOutcome Outcome, typename Job>
  bool RunJob(BoardJobKind kind, Result<Outcome>& result, Job&& job, ProgressFn progress = {},
              std::function<void()> opened = {}, LinkSettings* linkOut = nullptr) {
    return RunEntry<Outcome>(
        kind, result,
        [&job](const SessionSettings& settings, const JobHooks& hooks) {
          return RunBoardJob<Outcome>(settings, hooks, job);
        },
        std::move(progress), std::move(opened), linkOut);
  }
  // Prints why a job of `kind` did not have the port and leaves its exit
  // code (1 busy or not opened, 4 cancelled).
  void ReportSessionFailure(BoardJobKind kind, SessionOpen end, OpenError why, const LinkSettings& link);
  // The message for a port that did not open: "<text>: PORT (why)".
  std::string OpenFailureText(const char* key, OpenError why, const LinkSettings& link) const;
  // The run's cancel token, for the jobs.
  const CancelToken* Cancel() const { return &RunCancel(); }
  bool Cancelled() const { return RunCancel().IsCancelled(); }
  // The message for a failure, in the chosen language.
  std::string Text(const char* key) const;
  // The same with its {name} placeholders filled.
  std::string Text(const char* key, std::initializer_list<std::pair<const char*, std::string>> values) const;
  // The port as messages name it: the port text, or the simulated board
  // with --demo.
  std::string PortLabel(const LinkSettings& link) const;
  // Before a long read whose result goes to `path`: whether the file can be
  // written there (nothing is created). False with the reason printed.
  bool CheckOutputPath(const std::string& path, const char* messageKey = "cli.output_unwritable") const;
};

// Replaces every {name} in `text` by its value.
std::string FillPlaceholders(std::string text, std::initializer_list<std::pair<const char*, std::string>> values);

// Prints an error line on stderr ("bmsctl: ...").
void PrintError(const std::string& message);

// Each command group registers its subcommands.
void RegisterPortCommands(CLI::App& app, CliContext& ctx);
void RegisterMonitorCommands(CLI::App& app, CliContext& ctx);
void RegisterParameterCommands(CLI::App& app, CliContext& ctx);
void RegisterFirmwareCommands(CLI::App& app, CliContext& ctx);
void RegisterMaintenanceCommands(CLI::App& app, CliContext& ctx);
void RegisterConfigCommands(CLI::App& app, CliContext& ctx);
void RegisterPlotCommands(CLI::App& app, CliContext& ctx);

}  // namespace mt::cli
