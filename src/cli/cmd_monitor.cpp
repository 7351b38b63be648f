// bmsctl status / monitor: one polling cycle, or a cycle per interval.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/cli_context.h"
#include "core/comm/port_busy.h"
#include "core/monitoring/poll_cycle.h"
#include "core/text/catalogue.h"

namespace mt::cli {
namespace {

void PrintCompact(const PollRecords& r, int status) {
  const PackStatus& p = r.pack;
  std::printf("status=%d  %.2f V  %.2f A  SOC %d%%  cells %d  avg %.3f V\n", status, PackVolts(p.totalVoltage),
              CurrentAmps(p.current), p.rsoc, p.cellCount, AverageCellMv(p) * 0.001);
}

int RunCycle(CliContext& ctx, const LinkSettings& link, PollRecords& records) {
  PollRequest request;
  request.link = link;
  request.address = static_cast<uint8_t>(ctx.address);
  PollCallbacks callbacks;
  callbacks.statusChanged = [&ctx](int status) {
    std::fprintf(stderr, "%s\n", std::string(Tr("poll.status." + std::to_string(status), ctx.lang)).c_str());
  };
  MarkPortBusy();
  return RunPollCycle(request, records, callbacks);
}

}  // namespace

void RegisterMonitorCommands(CLI::App& app, CliContext& ctx) {
  auto* status = app.add_subcommand("status", "read the pack once and show it");
  static bool rtc = false;
  status->add_flag("--rtc", rtc, "also read the board's clock");
  status->callback([&ctx] {
    LinkSettings link;
    std::string error;
    if (!ctx.ResolveLink(link, error)) {
      PrintError(error);
      ctx.exitCode = 2;
      return;
    }
    link.readRtc = rtc;
    PollRecords records;
    const int result = RunCycle(ctx, link, records);
    if (result != kReadSingleOk && result != kReadLegacyOk && result != kReadParallelOk) {
      ctx.exitCode = 1;
      return;
    }
    PrintCompact(records, result);
  });

  auto* monitor = app.add_subcommand("monitor", "poll the pack once per interval");
  static int count = 0;
  static int intervalMs = 1000;
  monitor->add_option("--count", count, "cycles to run (0: until stopped)");
  monitor->add_option("--interval-ms", intervalMs, "time between cycle starts");
  monitor->callback([&ctx] {
    LinkSettings link;
    std::string error;
    if (!ctx.ResolveLink(link, error)) {
      PrintError(error);
      ctx.exitCode = 2;
      return;
    }
    PollRecords records;
    for (int i = 0; count == 0 || i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const int result = RunCycle(ctx, link, records);
      if (result == kReadSingleOk) PrintCompact(records, result);
      std::fflush(stdout);
      std::this_thread::sleep_until(start + std::chrono::milliseconds(intervalMs));
    }
  });
}

}  // namespace mt::cli
