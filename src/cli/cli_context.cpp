#include "cli/cli_context.h"

#include <cstdio>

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
    error = std::string(Tr("poll.status.1", lang)) + ": " + link.portName;
    return false;
  }
  return true;
}

std::string CliContext::Text(const char* key) const { return std::string(Tr(key, lang)); }

void PrintError(const std::string& message) { std::fprintf(stderr, "bmsctl: %s\n", message.c_str()); }

}  // namespace mt::cli
