// bmsctl plot: a saved live-data log (and its follow-on files) drawn as the
// app's trend chart into a PNG, without a display, for reports.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/exit_codes.h"
#include "core/monitoring/live_log_reader.h"
#include "core/monitoring/log_read_messages.h"
#include "core/monitoring/trend_series.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"
#ifdef MT_HAVE_CHARTS
#include "app/trends/trend_render.h"
#endif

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
#ifndef MT_HAVE_CHARTS
  PrintError(ctx.Text("cli.plot.no_charts"));
  ctx.exitCode = kExitFailed;
  (void)o;
#else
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
  const TrendPanel panel = TrendPanelFromName(o.series).value_or(TrendPanel::kCells);
  if (!gui::RenderTrendPng(model, panel, o.width, o.height, ctx.lang, o.output)) {
    PrintError(TrFill("trend.write_failed", ctx.lang, {{"file", o.output}}));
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
#endif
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
