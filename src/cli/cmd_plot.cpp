// bmsctl plot: a saved live-data log (and its follow-on files) drawn as the
// app's trend chart into a PNG, without a display, for reports. bmsctl reads
// and checks the log; the desktop app's chart program draws it.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/chart_program.h"
#include "cli/cli_context.h"
#include "cli/exit_codes.h"
#include "core/monitoring/live_log_reader.h"
#include "core/monitoring/log_read_messages.h"
#include "core/monitoring/trend_series.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt::cli {
namespace {

struct PlotOptions {
  std::string log;
  std::string output;
  std::string series = "cells";
  int width = 1280;
  int height = 720;
};

void Plot(CliContext& ctx, const PlotOptions& o) {
  // Without the chart program there is nothing to draw with: said before
  // anything is read.
  const std::optional<std::string> program = FindChartProgram();
  if (!program) {
    PrintError(ctx.Text(ChartProgramMessages().missing));
    ctx.exitCode = kExitBadInput;
    return;
  }
  if (!ctx.CheckOutputPath(o.output, "cli.plot_output_unwritable")) {
    ctx.exitCode = kExitBadInput;
    return;
  }
  TrendModel model(1);
  LogReadReport report;
  const LogReadOutcome outcome = ReadLiveLog(o.log, model, report);
  if (outcome != LogReadOutcome::kRead) {
    PrintError(LogReadFailureText(outcome, o.log, report, ctx.lang));
    ctx.exitCode = kExitBadInput;
    return;
  }
  if (!ctx.json) {
    const std::string name = o.log.substr(o.log.find_last_of('/') + 1);
    for (const std::string& line : LogReadReportLines(name, report, model.Size(), ctx.lang))
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  if (model.Empty()) {
    PrintError(TrFill("cli.plot.empty", ctx.lang, {{"file", o.log}}));
    ctx.exitCode = kExitBadInput;
    return;
  }
  // The chart program reads the log again and writes the PNG whole; it
  // tells its own failure (a file that cannot be written) in one line.
  std::fflush(stdout);
  std::fflush(stderr);
  const ProgramEnd end = RunProgram(*program,
                                    {"--lang", std::string(LanguageCode(ctx.lang)), "--series", o.series, "--width",
                                     std::to_string(o.width), "--height", std::to_string(o.height), "--", o.log,
                                     o.output},
                                    ctx.Cancel());
  // 1 and 2 are its own failures, told in its line; anything else (a crash,
  // a code of its own) is told here.
  if (end.exited && (end.exitCode == kExitFailed || end.exitCode == kExitBadInput)) {
    ctx.exitCode = end.exitCode;
    return;
  }
  if (!end.exited || end.exitCode != kExitDone) {
    if (ctx.Cancelled()) {
      ctx.exitCode = kExitCancelled;
      return;
    }
    PrintError(ctx.Text(ChartProgramMessages().failed, {{"program", *program}}));
    ctx.exitCode = kExitFailed;
    return;
  }
  if (ctx.json) {
    nlohmann::ordered_json out = {{"log", o.log},
                                  {"files", report.files},
                                  {"rows", report.rows},
                                  {"brokenRows", report.brokenRows},
                                  {"leftOut", report.leftOut},
                                  {"series", o.series},
                                  {"output", o.output},
                                  {"width", o.width},
                                  {"height", o.height}};
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return;
  }
  std::printf("%s\n", TrFill("cli.plot.written", ctx.lang,
                             {{"file", o.output}, {"width", o.width}, {"height", o.height}})
                          .c_str());
}

std::vector<std::string> PanelNames() {
  std::vector<std::string> names;
  for (int p = 0; p < kTrendPanelCount; ++p) names.emplace_back(TrendPanelName(static_cast<TrendPanel>(p)));
  return names;
}

}  // namespace

void RegisterPlotCommands(CLI::App& app, CliContext& ctx) {
  static PlotOptions o;
  auto* cmd = app.add_subcommand("plot", "draw a saved live-data log (with its follow-on files) as a chart into a PNG");
  cmd->add_option("log", o.log, "the live-data log (.xls) saved by the app or bmsctl monitor --log")->required();
  cmd->add_option("-o,--output", o.output, "the PNG to write")->required();
  cmd->add_option("--series", o.series, "what to draw")->check(CLI::IsMember(PanelNames()));
  cmd->add_option("--width", o.width, "picture width in pixels")->check(CLI::Range(320, 8000));
  cmd->add_option("--height", o.height, "picture height in pixels")->check(CLI::Range(200, 8000));
  cmd->callback([&ctx] { Plot(ctx, o); });
}

}  // namespace mt::cli
