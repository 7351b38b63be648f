/*
 * Implements what every bmsctl command shares. It holds the process-wide cancel token and builds
 * the link settings from the settings file plus the command-line overrides, starting the in-memory
 * demo board on the first call. It turns a job session that did not get the port into a printed
 * message and an exit code, looks up catalogue texts and fills their {name} placeholders. It also
 * checks ahead of time that an output file could be written. ResolveLink runs before any job; the
 * header's RunEntry calls it first and ReportSessionFailure when the port was not had.
 */
#include "cli/cli_context.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/comm/port_address.h"
#include "core/comm/port_scan.h"
#include "core/files/native_path.h"
#include "core/text/catalogue.h"
#include "sim/memory_simulator.h"

namespace mt::cli {

namespace {
// Constant-initialized: there before any signal or console event can come.
CancelToken g_runCancel;
}  // namespace

CancelToken& RunCancel() { return g_runCancel; }

CliContext::~CliContext() = default;

bool CliContext::ResolveLink(LinkSettings& link, std::string& error) {
  link = LoadLinkSettings(SettingsFilePath());
  if (demo) {
    // The simulator is started only when none exists yet and is kept in demoBoard. A later call in
    // the same run reuses it and its port text instead of starting a second board.
    if (!demoBoard) {
      sim::SimOptions options = sim::DemoOptions(address);
      options.parameters.afe = AfeIndex(afe);
      // The simulated board answers on an in-memory line of this process (sim:).
      auto board = std::make_shared<sim::MemorySimulator>(options);
      if (!board->Start(&error)) return false;
      demoBoard = board;
    }
    link.portName = demoBoard->PortText();
    link.portIndex = 0;
  } else if (!port.empty()) {
    link.portName = port;
    link.portIndex = 0;
  }
  // The port text names a serial device, tcp://host:port or sim:.
  if (PortAddress parsed; link.HasPort()) {
    const PortTextError textError = ParsePortText(link.portName, parsed);
    if (textError != PortTextError::kNone) {
      error = PortTextProblem(textError, link.portName, lang);
      return false;
    }
  }
  // A baud of 0 means no --baud, so the rate loaded from the settings file stays. That rate is
  // still checked against the supported list, so an unsupported rate in the file fails too.
  if (baud) link.baudRate = baud;
  const auto rates = SupportedBaudRates();
  if (std::find(rates.begin(), rates.end(), link.baudRate) == rates.end()) {
    std::string list;
    for (uint32_t r : rates) list += (list.empty() ? "" : ", ") + std::to_string(r);
    error = Text("cli.baud_unsupported", {{"baud", std::to_string(link.baudRate)}, {"list", list}});
    return false;
  }
  // The stored value is an index, not a count: 1 for two stop bits, 0 for one. Any --stop-bits
  // value other than 2 gives one stop bit.
  link.stopBitIndex = stopBits == 2 ? 1 : 0;
  if (!link.HasPort()) {
    error = Text("cli.no_port");
    return false;
  }
  return true;
}

bool CliContext::ResolveLinkOrFail(LinkSettings& link, int exitCodeOnFailure) {
  std::string error;
  if (ResolveLink(link, error)) return true;
  PrintError(error);
  exitCode = exitCodeOnFailure;
  return false;
}

void CliContext::ReportSessionFailure(BoardJobKind kind, SessionOpen end, OpenError why, const LinkSettings& link) {
  const BoardJobInfo& info = JobInfo(kind);
  switch (end) {
    case SessionOpen::kOccupied:
      PrintError(Text(info.occupiedKey));
      exitCode = kExitFailed;
      break;
    case SessionOpen::kCancelled:
      PrintError(Text("job.cancelled"));
      exitCode = kExitCancelled;
      break;
    case SessionOpen::kOpenFailed:
      PrintError(OpenFailureText(info.openFailedKey, why, link));
      exitCode = kExitFailed;
      break;
    case SessionOpen::kOpen: break;
  }
}

std::string CliContext::OpenFailureText(const char* key, OpenError why, const LinkSettings& link) const {
  PortInfo info;
  info.path = link.portName;
  info.reason = why;
  return Text(key) + ": " + PortLabel(link) + " (" + PortProblemText(info, lang) + ")";
}

std::string CliContext::Text(const char* key) const { return std::string(Tr(key, lang)); }

std::string CliContext::Text(const char* key,
                             std::initializer_list<std::pair<const char*, std::string>> values) const {
  return FillPlaceholders(Text(key), values);
}

std::string CliContext::PortLabel(const LinkSettings& link) const {
  if (demo && demoBoard && link.portName == demoBoard->PortText()) return Text("cli.demo_board");
  return link.portName;
}

bool CliContext::CheckOutputPath(const std::string& path, const char* messageKey) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = NativePath(path);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const char* reason = nullptr;
  // Order matters. A path naming a folder is refused first; otherwise its parent folder must
  // exist. Write permission is then checked on the file when it already exists (it would be
  // overwritten) and on the folder when it does not. Filesystem errors land in ec and read as
  // false. Example: "out.csv" has no parent path, so its folder is ".".
  if (fs::is_directory(file, ec)) reason = "cli.is_folder";
  else if (!fs::is_directory(dir, ec)) reason = "cli.no_folder";
  else if (!MayWrite(Utf8Path(fs::exists(file, ec) ? file : dir))) reason = "cli.no_write_permission";
  if (!reason) return true;
  PrintError(Text(messageKey, {{"file", path}, {"reason", Text(reason)}}));
  return false;
}

std::string FillPlaceholders(std::string text, std::initializer_list<std::pair<const char*, std::string>> values) {
  for (const auto& [name, value] : values) {
    const std::string mark = std::string("{") + name + "}";
    // The search resumes after the inserted value, so a value holding the mark is not expanded
    // again. Example: "{a}-{a}" with a = "x{a}" gives "x{a}-{a}", then resumes at 4 and gives
    // "x{a}-x{a}".
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

void PrintError(const std::string& message) { std::fprintf(stderr, "bmsctl: %s\n", message.c_str()); }

}  // namespace mt::cli
