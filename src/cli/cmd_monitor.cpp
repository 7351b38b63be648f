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
#include "core/monitoring/address_list.h"
#include "core/monitoring/live_log.h"
#include "core/monitoring/board_clock.h"
#include "core/monitoring/pack_display.h"
#include "core/monitoring/poll_cycle.h"
#include "core/text/catalogue.h"

namespace mt::cli {
namespace {

using Clock = std::chrono::steady_clock;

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
  // The cycle's progress texts ("Reading device....") on stderr; a failed
  // cycle is told by the caller whether or not.
  bool statusTextsOnStderr = false;
  std::atomic<int>* clockWriteRequest = nullptr;
};

// One polling cycle: the core's polling job (the port taken only when it is
// free now, as the polling tick takes it), the cycle run on it, the port
// closed. `failure` is the message for a cycle that did not end done (empty
// for a cancelled one).
PollResult RunCycle(CliContext& ctx, const LinkSettings& link, int address, PollRecords& records,
                    const CycleOptions& options, std::string& failure) {
  PollRequest request;
  request.link = link;
  request.address = static_cast<uint8_t>(address);
  request.clockWriteRequest = options.clockWriteRequest;
  PollCallbacks callbacks;
  if (options.statusTextsOnStderr) {
    auto say = [&ctx](int number) {
      std::fprintf(stderr, "%s\n", ctx.Text(ReadStatusKey(number).c_str()).c_str());
    };
    callbacks.underWay = [say] { say(kReadStatusUnderWay); };
    callbacks.cycleEnded = [say, &request](const PollResult& r) {
      // A failed cycle is told once, with its reason, by the caller.
      if (r.outcome == PollOutcome::kDone) say(ReadStatusNumber(r.outcome, request.address));
    };
  }
  failure.clear();
  const PollResult result = PollOnce(request, records, callbacks, ctx.Cancel());
  const BoardJobInfo& info = JobInfo(BoardJobKind::kPolling);
  switch (result.outcome) {
    case PollOutcome::kDone:
    case PollOutcome::kCancelled: break;
    case PollOutcome::kPortBusy: failure = ctx.Text(info.occupiedKey); break;
    // Told once, with the port and the reason (not as the status line's text).
    case PollOutcome::kPortError: failure = ctx.OpenFailureText(info.openFailedKey, result.openFailure, link); break;
    case PollOutcome::kFailed:
      failure = ctx.Text(ReadStatusKey(ReadStatusNumber(result.outcome, request.address)).c_str());
      break;
  }
  return result;
}

// The records of a successful cycle as one JSON object.
nlohmann::ordered_json CycleJson(const PollRecords& records, PollOutcome outcome, int address, bool withDisplay,
                                 bool readRtc) {
  const auto at = static_cast<uint8_t>(address);
  nlohmann::ordered_json out = {{"readStatus", ReadStatusNumber(outcome, at)}};
  if (outcome != PollOutcome::kDone) return out;
  switch (PollScopeOf(at)) {
    case PollScope::kSingleBoard:
      out["record"] = PackRecordJson(records.pack);
      out["units"] = PackUnitsJson(records.pack);
      // The display's values in English whatever --lang says: a script reads them.
      if (withDisplay) out["display"] = PackDisplayJson(BuildPackDisplay(records.pack, readRtc, kLangEnglish));
      break;
    case PollScope::kAllPacksLegacy: out["legacy"] = LegacyJson(records.legacy); break;
    case PollScope::kAllPacksParallel: out["parallel"] = ParallelJson(records.parallel); break;
    case PollScope::kNone: break;
  }
  return out;
}

std::vector<std::string> CompactLines(const PollRecords& records, int address) {
  switch (PollScopeOf(static_cast<uint8_t>(address))) {
    case PollScope::kAllPacksLegacy: return CompactLegacyLines(records.legacy);
    case PollScope::kAllPacksParallel: return CompactParallelLines(records.parallel);
    default: return {CompactPackLine(records.pack)};
  }
}

void RunStatus(CliContext& ctx, bool readRtc) {
  LinkSettings link;
  std::string error;
  if (!ctx.ResolveLinkOrFail(link, kExitBadInput)) return;
  link.readRtc = readRtc;
  PollRecords records;
  const PollResult result = RunCycle(ctx, link, ctx.address, records, {}, error);
  if (result.Cancelled()) {
    PrintError(ctx.Text("job.cancelled"));
    ctx.exitCode = kExitCancelled;
    return;
  }
  if (!result.Done()) {
    const int status = ReadStatusNumber(result.outcome, static_cast<uint8_t>(ctx.address));
    if (ctx.json) std::printf("%s\n", DumpJson({{"readStatus", status}, {"error", error}}).c_str());
    PrintError(error);
    ctx.exitCode = kExitFailed;
    return;
  }
  if (ctx.json) {
    std::printf("%s\n", DumpJson(CycleJson(records, result.outcome, ctx.address, true, readRtc), 2).c_str());
  } else if (PollScopeOf(static_cast<uint8_t>(ctx.address)) == PollScope::kSingleBoard) {
    std::printf("%s", PackPageText(BuildPackDisplay(records.pack, readRtc, ctx.lang)).c_str());
  } else {
    for (const auto& line : CompactLines(records, ctx.address)) std::printf("%s\n", line.c_str());
  }
}

struct MonitorOptions {
  int count = 0;
  int intervalMs = 1000;
  std::string logFile;
  bool readRtc = false;
  int maxFailures = 0;  // consecutive failed cycles that end the run; 0 never
  std::string addresses;  // --addresses: single boards polled in turn, one round per interval
  bool verbose = false;   // --verbose: each cycle's progress texts on stderr
  MqttOptions mqtt;
};

// Sleeps until `until` unless interrupted; true when interrupted. A signal
// cuts the sleep short on the thread it lands on; the slices bound the wait
// when it lands on another (the MQTT thread), and are long enough that an
// idle monitor wakes twice a second, not ten times.
bool SleepUntil(Clock::time_point until) {
  while (!Interrupted()) {
    const auto now = Clock::now();
    if (now >= until) return false;
    const auto slice = std::min<Clock::duration>(until - now, std::chrono::milliseconds(500));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
    timespec pause{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    ::nanosleep(&pause, nullptr);  // EINTR: a signal asked to stop; checked above
  }
  return true;
}

void ReportLog(const LiveLog& log, LogAppendResult result, const CliContext& ctx) {
  if (result == LogAppendResult::kWritten) return;
  PrintError(ctx.Text(result == LogAppendResult::kDropped ? "cli.log.rows_dropped" : "cli.log.rows_waiting",
                      {{"error", ctx.Text("log.open_error")},
                       {"file", log.CurrentPath()},
                       {"rows", std::to_string(log.WaitingRows())}}));
}

void RunMonitor(CliContext& ctx, const MonitorOptions& options) {
  LinkSettings link;
  std::string error;
  if (!ctx.ResolveLinkOrFail(link, kExitBadInput)) return;
  if (options.intervalMs < 0 || options.count < 0 || options.maxFailures < 0) {
    PrintError(ctx.Text("cli.monitor.negative_values"));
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
  CycleOptions cycleOptions{options.verbose, &clockWriteRequest};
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
      const PollResult result = RunCycle(ctx, link, address, records, cycleOptions, error);
      if (result.Cancelled()) break;  // cancelled inside the cycle
      const bool done = result.Done();
      const std::tm now = LocalNow();
      if (done) ++succeeded;
      roundSucceeded = roundSucceeded || done;
      if (ctx.json) {
        nlohmann::ordered_json line = CycleJson(records, result.outcome, address, false, options.readRtc);
        line["cycle"] = cycle;
        if (several) line["address"] = address;
        line["time"] = TimeOfDay(now, true);
        std::printf("%s\n", DumpJson(line).c_str());
      } else if (done) {
        const std::string at = several ? "@" + std::to_string(address) + " " : "";
        for (const auto& text : CompactLines(records, address)) {
          std::printf("%s %s%s\n", TimeOfDay(now, false).c_str(), at.c_str(), text.c_str());
        }
      } else {
        PrintError(error);  // a failed cycle, once
      }
      std::fflush(stdout);
      if (done && PollScopeOf(static_cast<uint8_t>(address)) == PollScope::kSingleBoard && !several) {
        // As the pack page does: when the cell or probe count changes (the first
        // record included) and READ_RTC is on, check the board's clock and have
        // the next cycle set the clock when it is more than a minute off.
        const PackStatus& pack = records.pack;
        if (clockTrigger.Update(pack, options.readRtc, std::time(nullptr)).setClock) clockWriteRequest = 1;
        if (logging) ReportLog(log, log.AppendLogRow(pack, now), ctx);
      }
      // Hands the reading to the publishing thread; never waits on the broker.
      mqtt.AfterCycle(records, result.outcome, address, ctx);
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
  monitor->add_flag("--verbose", options.verbose,
                    "also print each cycle's progress (\"Reading device....\") on stderr");
  AddMqttOptions(*monitor, options.mqtt);
  monitor->callback([&ctx] { RunMonitor(ctx, options); });
}

}  // namespace mt::cli
