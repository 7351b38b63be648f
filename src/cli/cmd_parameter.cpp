#include <CLI/CLI.hpp>

#include "cli/cli_context.h"

namespace mt::cli {

void RegisterParameterCommands(CLI::App& /*app*/, CliContext& /*ctx*/) {}

}  // namespace mt::cli
