// bmsctl: every board operation from the command line.
#include <CLI/CLI.hpp>

#include "cli/cli_context.h"
#include "core/comm/trace.h"

int main(int argc, char** argv) {
  mt::cli::CliContext ctx;
  CLI::App app{"bmsctl: service tool for battery packs with a BMS board on a serial line"};
  app.require_subcommand(1);
  app.option_defaults()->always_capture_default();
  app.add_option("--port", ctx.port, "serial device path (default: the port in Comfig.ini)");
  app.add_flag("--demo", ctx.demo, "use a simulated board inside this process");
  app.add_option("--baud", ctx.baud, "baud rate (default: Comfig.ini, else 9600)");
  app.add_option("--stop-bits", ctx.stopBits, "stop bits")->check(CLI::IsMember({1, 2}));
  app.add_option("--address", ctx.address, "device address: 0 master, 1-15 slaves, 16 all packs (old), 17 all packs (parallel)")
      ->check(CLI::Range(0, 17));
  app.add_option("--lang", ctx.lang, "message language: 0 Simplified Chinese, 1 Traditional Chinese, 2 English")
      ->check(CLI::Range(0, 2));
  app.add_option("--afe", ctx.afe, "front-end chip type: 0 AFE_TI_BQ76XX, 1 AFE_OZ3717")->check(CLI::Range(0, 1));
  app.add_flag("--json", ctx.json, "machine-readable output");
  app.add_flag("--trace", ctx.trace, "hex dump of every frame on stderr");
  app.parse_complete_callback([&] { mt::SetTraceEnabled(ctx.trace); });

  mt::cli::RegisterPortCommands(app, ctx);
  mt::cli::RegisterMonitorCommands(app, ctx);
  mt::cli::RegisterParameterCommands(app, ctx);
  mt::cli::RegisterFirmwareCommands(app, ctx);
  mt::cli::RegisterMaintenanceCommands(app, ctx);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  return ctx.exitCode;
}
