// bmsctl status / monitor: one polling cycle shown as the pack page shows
// it, or a cycle per interval as compact lines, optionally logged.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "cli/cli_context.h"
#include "cli/monitor_mqtt.h"
#include "cli/monitor_output.h"
#include "core/comm/port_scan.h"
#include "core/comm/port_session.h"
#include "core/monitoring/address_list.h"
#include "core/monitoring/live_log.h"
#include "core/monitoring/board_clock.h"
#include "core/monitoring/pack_display.h"
#include "core/monitoring/poll_cycle.h"
#include "core/text/catalogue.h"

namespace mt::cli {
namespace {

using Clock = std::chrono::steady_clock;

bool Succeeded(int status) {
  return status == kReadSingleOk || status == kReadLegacyOk || status == kReadParallelOk;
}

// Stops the run: the signal handlers cancel the run's token (cli_context).
bool Interrupted() { return RunCancel().IsCancelled(); }

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string TimeOfDay(const std::tm& t, bool withDate) {
  char buffer[32];
  std::strftime(buffer, sizeof buffer, withDate ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &t);
  return buffer;
}

struct CycleOptions {
  bool statusTextsOnStderr = false;
  std::atomic<int>* clockWriteRequest = nullptr;
};

// One polling cycle: the port taken through a session (free now, as the
// polling tick takes it), the cycle run on it, the port closed. The status
// is the readStatus number, 0 when the cycle was cancelled.
int RunCycle(CliContext& ctx, const LinkSettings& link, int address, PollRecords& records,
             const CycleOptions& options, std::string& failure) {
  PollRequest request;
  request.link = link;
  request.address = static_cast<uint8_t>(address);
  request.clockWriteRequest = options.clockWriteRequest;
  PollCallbacks callbacks;
  if (options.statusTextsOnStderr) {
    callbacks.statusChanged = [&ctx](int status) {
      if (status == kReadPortError) return;  // told once, with the port and the reason, by the caller
      std::fprintf(stderr, "%s\n", ctx.Text(("poll.status." + std::to_string(status)).c_str()).c_str());
    };
  }
  failure.clear();
  PortSession session;
  const SessionOpen open = session.Open(link, 0, ctx.Cancel(), StopBitsChoice::kOne);
  if (open == SessionOpen::kCancelled) return 0;
  if (open == SessionOpen::kOccupied) {
    failure = ctx.Text("maint.port_occupied");
    return kReadPortError;
  }
  const int status = open == SessionOpen::kOpen
                         ? ReadStatusOf(RunPollCycle(session.Link(), request, records, callbacks, ctx.Cancel()))
                         : kReadPortError;
  if (status == kReadPortError) {
    PortInfo info;
    info.path = link.portName;
    info.reason = session.OpenFailure();
    failure = ctx.Text("poll.status.1") + ": " + ctx.PortLabel(link) + " (" + PortProblemText(info, ctx.lang) + ")";
  } else if (!Succeeded(status)) {
    failure = ctx.Text(("poll.status." + std::to_string(status)).c_str());
  }
  return status;
}

// The records of a successful cycle as one JSON object.
nlohmann::ordered_json CycleJson(const PollRecords& records, int status, bool withDisplay, bool readRtc, Language lang) {
  nlohmann::ordered_json out = {{"readStatus", status}};
  if (status == kReadSingleOk) {
    out["record"] = PackRecordJson(records.pack);
    out["units"] = PackUnitsJson(records.pack);
    if (withDisplay) out["display"] = PackDisplayJson(BuildPackDisplay(records.pack, readRtc, lang));
  } else if (status == kReadLegacyOk) {
    out["legacy"] = LegacyJson(records.legacy);
  } else if (status == kReadParallelOk) {
    out["parallel"] = ParallelJson(records.parallel);
  }
  return out;
}

std::vector<std::string> CompactLines(const PollRecords& records, int status) {
  if (status == kReadLegacyOk) return CompactLegacyLines(records.legacy);
  if (status == kReadParallelOk) return CompactParallelLines(records.parallel);
  return {CompactPackLine(records.pack)};
}

void RunStatus(CliContext& ctx, bool readRtc) {
  LinkSettings link;
  std::string error;
  if (!ctx.ResolveLinkOrFail(link, kExitBadInput)) return;
  link.readRtc = readRtc;
  PollRecords records;
  const int status = RunCycle(ctx, link, ctx.address, records, {}, error);
  if (status == 0) {
    PrintError(ctx.Text("job.cancelled"));
    ctx.exitCode = kExitCancelled;
    return;
  }
  if (!Succeeded(status)) {
    if (ctx.json) std::printf("%s\n", DumpJson({{"readStatus", status}, {"error", error}}).c_str());
    PrintError(error);
    ctx.exitCode = kExitFailed;
    return;
  }
  if (ctx.json) {
    std::printf("%s\n", DumpJson(CycleJson(records, status, true, readRtc, ctx.lang), 2).c_str());
  } else if (status == kReadSingleOk) {
    std::printf("%s", PackPageText(BuildPackDisplay(records.pack, readRtc, ctx.lang)).c_str());
  } else {
    for (const auto& line : CompactLines(records, status)) std::printf("%s\n", line.c_str());
  }
}

struct MonitorOptions {
  int count = 0;
  int intervalMs = 1000;
  std::string logFile;
  bool readRtc = false;
  int maxFailures = 0;  // consecutive failed cycles that end the run; 0 never
  std::string addresses;  // --addresses: single boards polled in turn, one round per interval
  MqttOptions mqtt;
};

// Sleeps until `until` unless interrupted; true when interrupted.
bool SleepUntil(Clock::time_point until) {
  while (!Interrupted()) {
    const auto now = Clock::now();
    if (now >= until) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(100)));
  }
  return true;
}

void ReportLog(const LiveLog& log, LogAppendResult result, const CliContext& ctx) {
  if (result == LogAppendResult::kWritten) return;
  std::string message = ctx.Text("log.open_error") + " " + log.CurrentPath() + " (" +
                        std::to_string(log.WaitingRows()) + " rows waiting";
  if (result == LogAppendResult::kDropped) message += ", the oldest dropped";
  PrintError(message + ")");
}

void RunMonitor(CliContext& ctx, const MonitorOptions& options) {
  LinkSettings link;
  std::string error;
  if (!ctx.ResolveLinkOrFail(link, kExitBadInput)) return;
  if (options.intervalMs < 0 || options.count < 0 || options.maxFailures < 0) {
    PrintError("--count, --interval-ms and --max-failures take values of 0 or more");
    ctx.exitCode = kExitBadInput;
    return;
  }
  std::vector<int> addresses{ctx.address};
  if (!options.addresses.empty() && !ParseAddressList(options.addresses, addresses)) {
    PrintError(ctx.Text("cli.bad_address_list", {{"list", options.addresses}}));
    ctx.exitCode = kExitBadInput;
    return;
  }
  const bool several = addresses.size() > 1;
  if (several && !options.logFile.empty()) {
    PrintError(ctx.Text("cli.log_one_address"));
    ctx.exitCode = kExitBadInput;
    return;
  }
  link.readRtc = options.readRtc;
  MonitorMqtt mqtt;
  if (!mqtt.Start(options.mqtt, ctx, link, !options.addresses.empty())) {
    ctx.exitCode = kExitBadInput;
    return;
  }
  LiveLog log;
  const bool logging = !options.logFile.empty();
  if (logging) {
    const std::filesystem::path path(options.logFile);
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    if (!log.Start(dir, path.filename().string(), false)) {
      PrintError(ctx.Text("log.open_error") + " " + options.logFile);
      ctx.exitCode = kExitFailed;
      return;
    }
  }

  std::atomic<int> clockWriteRequest{0};
  CycleOptions cycleOptions{true, &clockWriteRequest};
  const auto interval = std::chrono::milliseconds(options.intervalMs);
  PollRecords records;
  int succeeded = 0;
  BoardClockTrigger clockTrigger;
  int failedInARow = 0;
  bool gaveUp = false;
  auto tick = Clock::now();
  for (int cycle = 1; (options.count == 0 || cycle <= options.count) && !Interrupted(); ++cycle) {
    // One round: every address once, in turn (one address without --addresses).
    bool roundSucceeded = false;
    for (const int address : addresses) {
      if (Interrupted()) break;
      const int status = RunCycle(ctx, link, address, records, cycleOptions, error);
      if (status == 0) break;  // cancelled inside the cycle
      const std::tm now = LocalNow();
      if (Succeeded(status)) ++succeeded;
      roundSucceeded = roundSucceeded || Succeeded(status);
      if (ctx.json) {
        nlohmann::ordered_json line = CycleJson(records, status, false, options.readRtc, ctx.lang);
        line["cycle"] = cycle;
        if (several) line["address"] = address;
        line["time"] = TimeOfDay(now, true);
        std::printf("%s\n", DumpJson(line).c_str());
      } else if (Succeeded(status)) {
        const std::string at = several ? "@" + std::to_string(address) + " " : "";
        for (const auto& text : CompactLines(records, status)) {
          std::printf("%s %s%s\n", TimeOfDay(now, false).c_str(), at.c_str(), text.c_str());
        }
      } else if (status == kReadPortError) {
        PrintError(error);
      }
      std::fflush(stdout);
      if (status == kReadSingleOk && !several) {
        // As the pack page does: when the cell or probe count changes (the first
        // record included) and READ_RTC is on, check the board's clock and have
        // the next cycle set the clock when it is more than a minute off.
        const PackStatus& pack = records.pack;
        if (clockTrigger.Update(pack, options.readRtc, std::time(nullptr)).setClock) clockWriteRequest = 1;
        if (logging) ReportLog(log, log.AppendLogRow(pack, now), ctx);
      }
      // Hands the reading to the publishing thread; never waits on the broker.
      mqtt.AfterCycle(records, status, address, ctx);
    }
    if (Interrupted()) break;
    failedInARow = roundSucceeded ? 0 : failedInARow + 1;
    if (options.maxFailures > 0 && failedInARow >= options.maxFailures) {
      PrintError(ctx.Text("cli.monitor_gave_up", {{"count", std::to_string(failedInARow)}}));
      gaveUp = true;
      break;
    }
    if (options.count != 0 && cycle == options.count) break;
    // Like the page's one-second timer: a cycle that overran its interval
    // skips the ticks it missed instead of queueing them.
    tick += interval;
    const auto after = Clock::now();
    if (interval.count() > 0 && tick < after) tick += ((after - tick) / interval + 1) * interval;
    if (SleepUntil(tick)) break;
  }
  mqtt.Stop(ctx);
  const bool interrupted = Interrupted();
  if (interrupted) std::fprintf(stderr, "%s\n", ctx.Text("poll.stopped").c_str());
  if (logging && log.WaitingRows() > 0) {
    PrintError(ctx.Text("log.open_error") + " " + log.CurrentPath() + ": " + std::to_string(log.WaitingRows()) +
               " rows could not be written");
    ctx.exitCode = kExitFailed;
  }
  // A signal is how monitor normally ends: done once a cycle succeeded.
  if (gaveUp || (succeeded == 0 && !interrupted)) ctx.exitCode = kExitFailed;
  else if (succeeded == 0 && interrupted) ctx.exitCode = kExitCancelled;
}

}  // namespace

void RegisterMonitorCommands(CLI::App& app, CliContext& ctx) {
  auto* status = app.add_subcommand("status", "read the pack once and show it as the pack page does");
  static bool rtc = false;
  status->add_flag("--rtc", rtc, "also read the board's clock (READ_RTC)");
  status->callback([&ctx] { RunStatus(ctx, rtc); });

  auto* monitor = app.add_subcommand("monitor", "poll the pack once per interval, a line per cycle");
  static MonitorOptions options;
  monitor->add_option("--count", options.count, "cycles to run (0: until Ctrl+C)");
  monitor->add_option("--interval-ms", options.intervalMs, "time between cycle starts");
  monitor->add_option("--log", options.logFile, "append every reading to this live data log (.xls, GBK)");
  monitor->add_flag("--rtc", options.readRtc,
                    "also read the board's clock (READ_RTC), and set it from this PC when its date is off");
  monitor->add_option("--max-failures", options.maxFailures,
                      "stop with exit code 1 after this many failed cycles in a row (0: never, as the app)");
  monitor->add_option("--addresses", options.addresses,
                      "poll these single-board addresses in turn, one round per interval (e.g. 0-15 or 0,2,5-7)");
  AddMqttOptions(*monitor, options.mqtt);
  monitor->callback([&ctx] { RunMonitor(ctx, options); });
}

}  // namespace mt::cli
