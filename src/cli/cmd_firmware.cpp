#include <CLI/CLI.hpp>

#include "cli/cli_context.h"

namespace mt::cli {

void RegisterFirmwareCommands(CLI::App& /*app*/, CliContext& /*ctx*/) {}

}  // namespace mt::cli
