#include "cli/cli_context.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "core/comm/port_busy.h"
#include "core/text/catalogue.h"
#include "sim/pty_simulator.h"

namespace mt::cli {

CliContext::~CliContext() = default;

bool CliContext::ResolveLink(LinkSettings& link, std::string& error) {
  link = LoadLinkSettings(SettingsFilePath());
  if (demo) {
    if (!demoBoard) {
      sim::SimOptions options = sim::DemoOptions(address);
      options.afe = afe;
      auto board = std::make_shared<sim::PtySimulator>(options);
      if (!board->Start(&error)) return false;
      demoBoard = board;
    }
    link.portName = demoBoard->SlavePath();
    link.portIndex = 0;
  } else if (!port.empty()) {
    link.portName = port;
    link.portIndex = 0;
  }
  if (baud) link.baudRate = baud;
  const auto rates = SupportedBaudRates();
  if (std::find(rates.begin(), rates.end(), link.baudRate) == rates.end()) {
    std::string list;
    for (uint32_t r : rates) list += (list.empty() ? "" : ", ") + std::to_string(r);
    error = Text("cli.baud_unsupported", {{"baud", std::to_string(link.baudRate)}, {"list", list}});
    return false;
  }
  link.stopBitIndex = stopBits == 2 ? 1 : 0;
  if (!link.HasPort()) {
    error = std::string(Tr("poll.no_port", lang));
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

bool CliContext::OpenPort(SerialPort& serial, LinkSettings& link, std::string& error, bool configuredStopBits) {
  if (!ResolveLink(link, error)) return false;
  MarkPortBusy();
  if (!serial.Open(link.portName, link.baudRate, configuredStopBits ? link.StopBitsCode() : kOneStopBit)) {
    ReleasePort();
    error = std::string(Tr("poll.status.1", lang)) + ": " + PortLabel(link);
    return false;
  }
  return true;
}

std::string CliContext::Text(const char* key) const { return std::string(Tr(key, lang)); }

std::string CliContext::Text(const char* key,
                             std::initializer_list<std::pair<const char*, std::string>> values) const {
  return FillPlaceholders(Text(key), values);
}

std::string CliContext::PortLabel(const LinkSettings& link) const {
  if (demo && demoBoard && link.portName == demoBoard->SlavePath()) return Text("cli.demo_board");
  return link.portName;
}

bool CliContext::CheckOutputPath(const std::string& path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(path);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const char* reason = nullptr;
  if (fs::is_directory(file, ec)) reason = "cli.is_folder";
  else if (!fs::is_directory(dir, ec)) reason = "cli.no_folder";
  else if (fs::exists(file, ec) ? ::access(file.c_str(), W_OK) != 0 : ::access(dir.c_str(), W_OK | X_OK) != 0)
    reason = "cli.no_write_permission";
  if (!reason) return true;
  PrintError(Text("cli.output_unwritable", {{"file", path}, {"reason", Text(reason)}}));
  return false;
}

std::string FillPlaceholders(std::string text, std::initializer_list<std::pair<const char*, std::string>> values) {
  for (const auto& [name, value] : values) {
    const std::string mark = std::string("{") + name + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

void PrintError(const std::string& message) { std::fprintf(stderr, "bmsctl: %s\n", message.c_str()); }

}  // namespace mt::cli
