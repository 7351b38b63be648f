// bmsctl: every board operation from the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "build_version.h"
#include "cli/cli_context.h"
#include "cli/command_guess.h"
#include "cli/console.h"
#include "core/comm/link_settings.h"
#include "core/comm/trace.h"

namespace {

// --lang before the parse, for a message about the command line itself.
mt::Language LanguageOf(const std::vector<std::string>& args, mt::Language fallback) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--lang" && i + 1 < args.size()) value = args[i + 1];
    else if (args[i].rfind("--lang=", 0) == 0) value = args[i].substr(7);
    if (const auto lang = mt::ParseLanguage(value)) return *lang;
  }
  return fallback;
}

// A required option has no default: "=0 REQUIRED" in the help would
// contradict itself.
void HideDefaultsOfRequired(CLI::App& app) {
  for (CLI::Option* o : app.get_options()) {
    if (o->get_required()) o->default_str("");
  }
  for (CLI::App* sub : app.get_subcommands({})) HideDefaultsOfRequired(*sub);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = mt::cli::PrepareConsole(argc, argv);
  mt::cli::CliContext ctx;
  // Messages speak the language stored with the desktop app's settings; on
  // a first run (none stored yet), the system locale's. --lang overrides.
  ctx.lang = mt::LoadLinkSettings(mt::SettingsFilePath()).language;
  CLI::App app{"bmsctl: service tool for battery packs with a BMS board on a serial line"};
  app.name("bmsctl");
  app.require_subcommand(1);
  app.set_version_flag("--version", mt::build::VersionLine("bmsctl"), "show the version and the commit it was built from");
  // The global options are taken before or after the command
  // (`bmsctl --demo status --json`): every command created below inherits this.
  app.fallthrough();
  app.option_defaults()->always_capture_default();
  app.add_option("--port", ctx.port, "serial device path (default: the port in Comfig.ini)");
  app.add_flag("--demo", ctx.demo, "use a simulated board inside this process");
  app.add_option("--baud", ctx.baud, "baud rate (default: the one stored in Comfig.ini, else 9600)")->default_str("");
  app.add_option("--stop-bits", ctx.stopBits, "stop bits")->check(CLI::IsMember({1, 2}));
  app.add_option("--address", ctx.address, "device address: 0 master, 1-15 slaves, 16 all packs (old), 17 all packs (parallel)")
      ->check(CLI::Range(0, 17));
  app.add_option_function<std::string>(
         "--lang", [&ctx](const std::string& v) { ctx.lang = mt::ParseLanguage(v).value_or(ctx.lang); },
         "message language: en (or 2) English, zh-CN (or 0) Simplified Chinese, zh-TW (or 1) Traditional Chinese "
         "(default: the language stored in Comfig.ini, else the system locale's)")
      ->check(CLI::Validator(
          [&ctx](std::string& v) { return mt::ParseLanguage(v) ? std::string() : ctx.Text("cli.lang_invalid"); },
          "LANG"))
      ->default_str(std::string(mt::LanguageCode(ctx.lang)));
  app.add_option_function<int>(
         "--afe", [&ctx](const int& v) { ctx.afe = mt::AfeFromIndex(v).value_or(ctx.afe); },
         "front-end chip type: 0 AFE_TI_BQ76XX, 1 AFE_OZ3717")
      ->check(CLI::Range(0, 1))
      ->default_str("1");
  app.add_flag("--json", ctx.json, "machine-readable output");
  app.add_flag("--trace", ctx.trace, "hex dump of every frame on stderr");
  app.parse_complete_callback([&] { mt::SetTraceEnabled(ctx.trace); });

  mt::cli::RegisterPortCommands(app, ctx);
  mt::cli::RegisterConfigCommands(app, ctx);
  mt::cli::RegisterMonitorCommands(app, ctx);
  mt::cli::RegisterParameterCommands(app, ctx);
  mt::cli::RegisterFirmwareCommands(app, ctx);
  mt::cli::RegisterMaintenanceCommands(app, ctx);
  mt::cli::RegisterPlotCommands(app, ctx);
  HideDefaultsOfRequired(app);
  app.footer(mt::cli::ExitCodeTable());
  mt::cli::InstallCancelSignals();

  if (const auto unknown = mt::cli::FindUnknownCommand(app, args)) {
    ctx.lang = LanguageOf(args, ctx.lang);
    std::string message = ctx.Text("cli.unknown_command", {{"command", unknown->word}});
    if (!unknown->suggestion.empty()) {
      message += " " + ctx.Text("cli.did_you_mean", {{"suggestion", unknown->suggestion}});
    }
    message += " " + ctx.Text("cli.see_help", {{"help", unknown->helpCommand}});
    mt::cli::PrintError(message);
    return mt::cli::kExitBadInput;
  }

  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // --help and --version end with 0; a command line that does not parse
    // is bad input like any other.
    return app.exit(e) == 0 ? mt::cli::kExitDone : mt::cli::kExitBadInput;
  }
  return ctx.exitCode;
}
