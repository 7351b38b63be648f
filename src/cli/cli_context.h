#pragma once
// What every bmsctl command shares: the global options, the link to the
// board (a real port, or the in-process simulated board with --demo), and
// the exit code the command leaves.
#include <initializer_list>
#include <memory>
#include <string>

#include "cli/exit_codes.h"
#include "core/comm/cancel_token.h"
#include "core/comm/link_settings.h"
#include "core/comm/port_session.h"
#include "core/parameters/parameter_set.h"
#include "core/text/language.h"

namespace CLI {
class App;
}
namespace mt::sim {
class PtySimulator;
}

namespace mt::cli {

// How a command takes the port: its wait limit, stop bits, and the texts it
// shows when the port stays occupied or does not open.
struct PortUse {
  int waitMs;
  StopBitsChoice stopBits;
  const char* occupiedKey;
  const char* openFailedKey;
};

// The one cancel token of this run: SIGINT, SIGTERM and SIGHUP cancel it
// (a second signal ends bmsctl at once); every job takes it.
CancelToken& RunCancel();
// Installs the three signal handlers (main, before any command runs).
void InstallCancelSignals();

struct CliContext {
  std::string port;     // --port PATH
  bool demo = false;    // --demo
  uint32_t baud = 0;    // --baud (0: from Comfig.ini, else 9600)
  int stopBits = 1;     // --stop-bits 1|2
  int address = 0;      // --address 0..17
  Language lang = Language::kEnglish;  // --lang en|zh-CN|zh-TW (or 2|0|1)
  bool json = false;    // --json
  bool trace = false;   // --trace
  Afe afe = Afe::kOz3717;  // --afe 0|1 (front-end chip type)
  int exitCode = 0;

  std::shared_ptr<sim::PtySimulator> demoBoard;

  ~CliContext();
  // The link settings for this run: --demo starts the simulated board and
  // uses its port; else --port; else the port in Comfig.ini. False with a
  // message when there is no port to use.
  bool ResolveLink(LinkSettings& link, std::string& error);
  // ResolveLink, and on failure prints the message and leaves `exitCodeOnFailure`.
  bool ResolveLinkOrFail(LinkSettings& link, int exitCodeOnFailure);
  // Resolves the link and opens `session` as `use` says: the only way a
  // command takes the port. False with the message printed and the exit
  // code left (1 occupied or not opened, 2 no usable link, 4 cancelled).
  bool OpenSession(PortSession& session, const PortUse& use, LinkSettings* linkOut = nullptr);
  // The run's cancel token, for the jobs.
  const CancelToken* Cancel() const { return &RunCancel(); }
  bool Cancelled() const { return RunCancel().IsCancelled(); }
  // The message for a failure, in the chosen language.
  std::string Text(const char* key) const;
  // The same with its {name} placeholders filled.
  std::string Text(const char* key, std::initializer_list<std::pair<const char*, std::string>> values) const;
  // The port as messages name it: the device path, or the simulated board
  // with --demo (its pty path means nothing to the user).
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
