#include <CLI/CLI.hpp>

#include "cli/cli_context.h"

namespace mt::cli {

void RegisterMaintenanceCommands(CLI::App& /*app*/, CliContext& /*ctx*/) {}

}  // namespace mt::cli
