// bmsctl calibrate / control / settings / history / clock / modbus: the
// technician's service jobs on the board, each one short exchange (the
// history read one request per record) ending in the board's outcome text.
//
// Passwords are read from a prompt without echo (or a line of standard input
// when it is not a terminal); they are never taken from the command line,
// never printed, and masked in the --trace wire dump.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/cli_context.h"
#include "cli/progress_bar.h"
#include "cli/secret_prompt.h"
#include "core/comm/transactions.h"
#include "core/files/native_path.h"
#include "core/maintenance/board_settings.h"
#include "core/maintenance/calibration.h"
#include "core/maintenance/direct_commands.h"
#include "core/maintenance/history_export.h"
#include "core/maintenance/history_log.h"
#include "core/maintenance/modbus_test.h"
#include "core/maintenance/secret_wipe.h"
#include "core/maintenance/typed_number.h"
#include "core/text/catalogue.h"

namespace mt::cli {
namespace {

using Json = nlohmann::ordered_json;

// Every refusal made before traffic exits with the same code as bad input, 2.
constexpr int kExitRefused = kExitBadInput;

// ctx.address is narrowed to a byte; only its low 8 bits reach the board.
uint8_t Address(const CliContext& ctx) { return static_cast<uint8_t>(ctx.address); }

// Refuses before any traffic, with the page's refusal text.
void Refuse(CliContext& ctx, const char* key) {
  // Nothing has been sent yet at this point, so only the message and the exit code are set.
  PrintError(ctx.Text(key));
  ctx.exitCode = kExitRefused;
}

// Prints a job's outcome: its text on stdout when it succeeded, on stderr
// when not (exit code 1, 4 when cancelled) followed by the transaction that
// failed; with --json one object with `extra` merged in.
template <BoardOutcome Outcome>
void Report(CliContext& ctx, const MaintenanceMessage& message, const Result<Outcome>& result,
            Json extra = Json::object()) {
  const bool ok = result.Done();
  // A message without a text key gives empty text, which leaves the failure, if any, as the whole
  // line.
  std::string text = message.textKey ? ctx.Text(message.textKey) : std::string();
  // A cancelled job exits 4 and any other failure exits 1. A successful job leaves the exit code
  // untouched.
  if (!ok) ctx.exitCode = result.Cancelled() ? kExitCancelled : kExitFailed;
  // The transaction failure is shown only when the message asks for it; otherwise a
  // default-constructed failure is passed to the text lookup.
  const TransactionFailure named = message.namesFailure ? result.failure : TransactionFailure{};
  const std::string failure = TransactionFailureText(named, ctx.lang);
  if (ctx.json) {
    Json out = {{"ok", ok}, {"message", text}};
    if (!failure.empty()) {
      out["error"] = TransactionErrorKey(named.error);
      out["register"] = named.reg;
      out["errorText"] = failure;
    }
    // update overwrites same-named keys, so a field in extra replaces "ok", "message" or the error
    // fields.
    out.update(extra);
    std::printf("%s\n", out.dump(2).c_str());
    return;
  }
  // Example: text "Write failed" and failure "timeout" give "Write failed (timeout)"; with no
  // text, "timeout" alone.
  if (!failure.empty()) text += (text.empty() ? "" : " (") + failure + (text.empty() ? "" : ")");
  // When both are empty nothing is printed, though a failed job has already set its exit code.
  if (text.empty()) return;
  if (ok) std::printf("%s\n", text.c_str());
  else PrintError(text);
}

// A short settings job through the runner, and its report. False when the
// port could not be had (message printed); `result` holds the outcome.
template <typename Work>
bool RunSettings(CliContext& ctx, BoardJobKind kind, SettingsResult& result, Work work) {
  // Binds the job to the context's address and passes the line's link and cancel token. The
  // returned bool is RunJob's answer, false when the port could not be had.
  return ctx.RunJob<SettingsOutcome>(kind, result, [&](const JobLine& line) {
    return work(line.link, Address(ctx), line.cancel);
  });
}

// "KEY=VALUE" split; false when there is no '='.
bool SplitAssignment(const std::string& item, std::string& key, std::string& value) {
  const size_t eq = item.find('=');
  // A leading '=' is refused as well, so "=5" fails while "3=3300" gives key "3" and value "3300";
  // the value may be empty.
  if (eq == std::string::npos || eq == 0) return false;
  key = item.substr(0, eq);
  value = item.substr(eq + 1);
  return true;
}

// A field named as the panel names it, with the option that gives it.
std::string OptionField(const CliContext& ctx, const char* labelKey, const char* option) {
  // Used in refusals so the message names both the panel's label and the option to change.
  return ctx.Text("cli.field.option", {{"label", ctx.Text(labelKey)}, {"option", option}});
}

// ---- calibrate ----

// One step through the core's calibration job; the current steps read the
// pack's present current first and may be refused by it.
void RunCalibrationStep(CliContext& ctx, CalibrationStep step, const CalibrationReferences& refs) {
  CalibrationReport report;
  CalibrationResult result;
  // RunEntry hands the job a session and hooks rather than an open link; report collects the
  // refusal, the measured current and the write count.
  const bool ran = ctx.RunEntry<CalibrationOutcome>(
      BoardJobKind::kCalibration, result, [&](const SessionSettings& session, const JobHooks& hooks) {
        return CalibrateBoard(session, Address(ctx), step, refs, hooks, &report);
      });
  // When the entry could not run, RunEntry has already handled the message.
  if (!ran) return;
  // Only an idle-current refusal that actually measured a current gets the measured value and the
  // --force hint. A refusal without a reading falls to the generic refusal below.
  if (result.outcome == CalibrationOutcome::kRefused && step == CalibrationStep::kIdleCurrent && report.currentRead) {
    // A load or a charger still on the pack: its current would become the zero.
    PrintError(IdleCurrentText(report.actualCurrentMa, ctx.lang) + " " + ctx.Text("cli.cal.idle_force"));
    ctx.exitCode = kExitRefused;
    return;
  }
  if (result.outcome == CalibrationOutcome::kRefused) {
    Refuse(ctx, report.refusal);
    return;
  }
  // With no current reading there is no board outcome text to pass to Report, so the message and
  // failure are printed here and the exit code is 1.
  if (result.outcome == CalibrationOutcome::kNoCurrentReading) {
    const std::string failure = TransactionFailureText(result.failure, ctx.lang);
    PrintError(ctx.Text(CalibrationMessage(result, report).textKey) + (failure.empty() ? "" : " (" + failure + ")"));
    ctx.exitCode = kExitFailed;
    return;
  }
  // The measured current is added only when one was read, so JSON readers can tell "not measured"
  // from zero.
  Json extra = {{"outcome", CalibrationCode(result)}, {"writes", report.writes}};
  if (report.currentRead) extra["actualCurrentMa"] = report.actualCurrentMa;
  Report(ctx, CalibrationMessage(result, report), result, extra);
}

// Parses every "N=MV" item before any traffic; one bad item refuses the whole command and nothing
// is sent.
void CalibrateCells(CliContext& ctx, const std::vector<std::string>& items) {
  CalibrationReferences refs;
  for (const auto& item : items) {
    std::string key, value;
    uint32_t cell = 0, mv = 0;
    // Cell 0 is refused because cells are numbered from 1; the upper bounds for the cell number
    // and millivolts come from ParseTypedNumber with kMaxCells and kMaxCellReferenceMv.
    if (!SplitAssignment(item, key, value) || !ParseTypedNumber(key, kMaxCells, cell) || cell == 0 ||
        !ParseTypedNumber(value, kMaxCellReferenceMv, mv)) {
      PrintError(ctx.Text("cli.cal.bad_cell_reference", {{"item", item},
                                                          {"cells", std::to_string(kMaxCells)},
                                                          {"max", std::to_string(kMaxCellReferenceMv)}}));
      ctx.exitCode = kExitRefused;
      return;
    }
    // Example: "5=3300" stores 3300 in cellMv[4]. A repeated cell number keeps the last value
    // given.
    refs.cellMv[cell - 1] = mv;
  }
  // Cells and temperatures share the voltage/temperature step; each command fills only its own
  // references in refs.
  RunCalibrationStep(ctx, CalibrationStep::kVoltageTemperature, refs);
}

// Parses AIR, PCB and NTCn references (degrees read into tenths); one bad item refuses the command
// before traffic.
void CalibrateTemperatures(CliContext& ctx, const std::vector<std::string>& items) {
  CalibrationReferences refs;
  for (const auto& item : items) {
    std::string key, value;
    int32_t tenths = 0;
    bool ok = SplitAssignment(item, key, value) && ParseReferenceTemperature(value, tenths);
    if (ok) {
      // Upper-casing the key lets "ntc2=25.0" and "air=..." match as well.
      for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      uint32_t row = 0;
      // row stays 0 for AIR and PCB, which keeps the selection warning below limited to NTC keys.
      if (key == "AIR") refs.ambientTenths = tenths;
      else if (key == "PCB") refs.pcbTenths = tenths;
      else if (key.rfind("NTC", 0) == 0 && ParseTypedNumber(key.substr(3), kNtcReferenceRows, row) && row >= 1)
        refs.ntcTenths[row - 1] = tenths;
      else ok = false;
      // A row beyond the count of set bits in kNtcSelectionMask is still stored and the command
      // continues; only a warning is printed.
      if (ok && static_cast<int>(row) > std::popcount(kNtcSelectionMask)) {
        // The board takes references for the selected sensors only; say so
        // rather than let the value vanish.
        PrintError(ctx.Text("cli.cal.sensor_not_written",
                            {{"sensor", key}, {"last", std::to_string(std::popcount(kNtcSelectionMask))}}));
      }
    }
    if (!ok) {
      PrintError(ctx.Text("cli.cal.bad_temperature_reference",
                          {{"item", item}, {"rows", std::to_string(kNtcReferenceRows)}}));
      ctx.exitCode = kExitRefused;
      return;
    }
  }
  RunCalibrationStep(ctx, CalibrationStep::kVoltageTemperature, refs);
}

void CalibrateCurrent(CliContext& ctx, const std::string& kind, const std::string& maText, bool force) {
  CalibrationReferences refs;
  // The kind is already limited to idle, chg or dsg by the option's check.
  if (kind == "idle") {
    // --force: the technician accepts the pack's present current as the zero
    // (a load or charger known to be on it); otherwise such a current refuses.
    refs.currentAtZeroAccepted = force;
    RunCalibrationStep(ctx, CalibrationStep::kIdleCurrent, refs);
    return;
  }
  uint32_t ma = 0;
  // Checked only for chg and dsg; idle ignores the ma argument.
  if (!ParseTypedNumber(maText, kMaxReferenceCurrentMa, ma)) {
    PrintError(ctx.Text("cli.cal.reference_current", {{"kind", kind}, {"max", std::to_string(kMaxReferenceCurrentMa)}}));
    ctx.exitCode = kExitRefused;
    return;
  }
  // idle has returned above, so any kind other than chg here means dsg.
  const CalibrationStep step = kind == "chg" ? CalibrationStep::kChargeCurrent : CalibrationStep::kDischargeCurrent;
  // The reference checks first, before any traffic.
  if (const char* refusal = CheckCurrentReference(step, ma)) {
    Refuse(ctx, refusal);
    return;
  }
  if (step == CalibrationStep::kChargeCurrent) refs.chargeMa = ma;
  else refs.dischargeMa = ma;
  // The pack's present current decides whether the step may run.
  RunCalibrationStep(ctx, step, refs);
}

// ---- control ----

void RunCommand(CliContext& ctx, DirectCommand command, const DirectCommandInput& input) {
  // The job runs on the line the runner hands out. When the port could not be had, this returns
  // and RunJob has already reported the problem.
  DirectCommandResult result;
  if (!ctx.RunJob<DirectCommandOutcome>(BoardJobKind::kCommand, result, [&](const JobLine& line) {
        return RunDirectCommand(line.link, Address(ctx), command, input, line.cancel);
      }))
    return;
  // Under --json the command index and outcome code are merged into the report object.
  Report(ctx, DirectCommandMessage(command, result), result,
         {{"command", DirectCommandIndex(command)}, {"outcome", DirectCommandCode(result.outcome)}});
  // Balancing runs in the setting mode, which the board keeps: say how to
  // leave it once the cells are balanced.
  const bool balancing = command == DirectCommand::kOddBalance || command == DirectCommand::kEvenBalance;
  // The hint is text only and only after a successful odd or even start; "off" does not trigger
  // it.
  if (result.Done() && balancing && !ctx.json) {
    std::printf("%s\n", ctx.Text("cli.control.balance_exit_hint").c_str());
  }
}

// ---- settings ----

void ReadOrSetHours(CliContext& ctx, const std::vector<uint32_t>& set) {
  // An empty vector means --set was not given, so the hour count is read instead.
  if (!set.empty()) {
    uint32_t hours = 0;
    // The number is turned back into text to reuse ParseTypedNumber's range check against
    // kMaxBoardWord, so values past a board word are refused before the password prompt.
    if (!ParseTypedNumber(std::to_string(set.front()), kMaxBoardWord, hours)) {
      PrintError(TypedNumberRefusal(OptionField(ctx, "cli.field.hours", "--set"), kMaxBoardWord, ctx.lang));
      ctx.exitCode = kExitRefused;
      return;
    }
    std::string password;
    const std::string prompt = ctx.Text("cli.prompt.time_password", {{"length", std::to_string(kPasswordLength)}});
    // No line at all (standard input closed or empty) is not a short password.
    if (!ReadSecret(prompt.c_str(), password)) {
      Refuse(ctx, "cli.prompt.input_ended");
      return;
    }
    // A password that fails CheckTimePassword is wiped and refused before any traffic.
    if (const char* refusal = CheckTimePassword(password)) {
      WipeSecret(password);
      Refuse(ctx, refusal);
      return;
    }
    SettingsResult result;
    const bool ran = RunSettings(ctx, BoardJobKind::kSettings, result,
                                 [&](SerialLink& link, uint8_t address, const CancelToken* cancel) {
                                   return SetHourCount(link, address, hours, password, cancel);
                                 });
    // Wiped right after the job, whether or not it ran, before anything is printed.
    WipeSecret(password);
    if (ran) Report(ctx, SettingsMessage(SettingsJob::kSetHours, result), result, {{"hours", set.front()}});
    return;
  }
  uint32_t hours = 0;
  SettingsResult result;
  if (!RunSettings(ctx, BoardJobKind::kSettings, result,
                   [&](SerialLink& link, uint8_t address, const CancelToken* cancel) {
                     return ReadHourCount(link, address, hours, cancel);
                   }))
    return;
  const MaintenanceMessage message = SettingsMessage(SettingsJob::kReadHours, result);
  // A failed read goes through Report. A successful one prints only the hour line in text mode, or
  // the hours merged into the JSON object.
  if (!result.Done()) {
    Report(ctx, message, result);
    return;
  }
  if (ctx.json) Report(ctx, message, result, {{"hours", hours}});
  else std::printf("%s\n", ctx.Text("cli.settings.hours", {{"hours", std::to_string(hours)}}).c_str());
}

// Asks for all kBoardPasswords passwords, checks them together, sends them in one settings job and
// wipes them on every path after the prompts start.
void SetPasswords(CliContext& ctx) {
  const std::string length = std::to_string(kPasswordLength);
  BoardPasswords passwords;
  // Wipes every slot, including ones not yet read, so early exits need no bookkeeping.
  auto wipeAll = [&passwords] {
    for (auto& p : passwords) WipeSecret(p);
  };
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    // The authority password first, then passwords 1 to 5.
    const std::string prompt = i == 0 ? ctx.Text("cli.prompt.authority_password", {{"length", length}})
                                      : ctx.Text("cli.prompt.password", {{"number", std::to_string(i)}, {"length", length}});
    if (!ReadSecret(prompt.c_str(), passwords[i])) {
      wipeAll();
      Refuse(ctx, "cli.prompt.input_ended");
      return;
    }
  }
  // Checked as a set after every prompt; one bad entry refuses all of them and nothing is sent.
  if (const char* refusal = CheckBoardPasswords(passwords)) {
    wipeAll();
    Refuse(ctx, refusal);
    return;
  }
  SettingsResult result;
  const bool ran = RunSettings(ctx, BoardJobKind::kSettings, result,
                               [&](SerialLink& link, uint8_t address, const CancelToken* cancel) {
                                 return SetBoardPasswords(link, address, passwords, cancel);
                               });
  wipeAll();
  if (ran) Report(ctx, SettingsMessage(SettingsJob::kSetPasswords, result), result);
}

// The panel's outcome text with its CR LF as plain line ends.
std::string Lines(std::string text) {
  // Example: "A\r\nB\r\n" becomes "A\nB". Only one trailing line end is dropped, because printf
  // adds its own.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void ReadOrSetProtocols(CliContext& ctx, int rs485, int can) {
  // 0 means "not given": the options default to 0 and CLI11 accepts only 1..list size, so any
  // positive value was typed.
  const bool set = rs485 > 0 || can > 0;
  // Setting needs both protocols; giving just one is refused before traffic.
  if (set && (rs485 <= 0 || can <= 0)) {
    PrintError(ctx.Text("cli.settings.both_protocols"));
    ctx.exitCode = kExitRefused;
    return;
  }
  std::string text;
  // -1 marks "unknown" until a read fills it. Set numbers are 1-based on the command line and
  // 0-based here, so --rs485 2 --can 1 sends {1, 0}.
  ProtocolSelection selection{-1, -1};
  if (set) selection = {rs485 - 1, can - 1};
  SettingsResult result;
  if (!RunSettings(ctx, BoardJobKind::kSettings, result,
                   [&](SerialLink& link, uint8_t address, const CancelToken* cancel) {
                     // The same text and selection carry the board's answer for both read and set.
                     return set ? SetProtocols(link, address, selection, text, ctx.lang, cancel)
                                : ReadProtocols(link, address, selection, text, ctx.lang, cancel);
                   }))
    return;
  // Cancellation goes through Report for exit 4 and its standard message; every other outcome is
  // printed here.
  if (result.Cancelled()) {
    Report(ctx, SettingsMessage(set ? SettingsJob::kSetProtocols : SettingsJob::kReadProtocols, result), result);
    return;
  }
  const bool ok = result.Done();
  if (!ok) ctx.exitCode = kExitFailed;
  const std::string failure = TransactionFailureText(result.failure, ctx.lang);
  auto entry = [&ctx](std::span<const char* const> list, int index) {
    // An index of -1, or one past the list the board might return, gives an empty name instead of
    // an out-of-range read.
    return index >= 0 && static_cast<size_t>(index) < list.size() ? ctx.Text(list[static_cast<size_t>(index)])
                                                                  : std::string();
  };
  const std::string rs485Entry = entry(Rs485Protocols(), selection.rs485);
  const std::string canEntry = entry(CanProtocols(), selection.can);
  if (ctx.json) {
    Json out = {{"ok", ok}, {"message", text}};
    if (!failure.empty()) out["errorText"] = failure;
    // Numbers go back to 1-based and are null when unknown, matching the option numbering.
    out["rs485"] = selection.rs485 >= 0 ? Json(selection.rs485 + 1) : Json();
    out["rs485Name"] = rs485Entry;
    out["can"] = selection.can >= 0 ? Json(selection.can + 1) : Json();
    out["canName"] = canEntry;
    std::printf("%s\n", out.dump(2).c_str());
    return;
  }
  // The board's text goes to stdout even on failure, and the transaction failure goes to stderr.
  std::printf("%s\n", Lines(text).c_str());
  if (!failure.empty()) PrintError(failure);
  if (selection.rs485 >= 0) std::printf("RS485: %d %s\n", selection.rs485 + 1, rs485Entry.c_str());
  if (selection.can >= 0) std::printf("CAN: %d %s\n", selection.can + 1, canEntry.c_str());
}

// Voltages stay as text for ParseInverterVoltage. Currents are vectors so that an option left out
// (empty) differs from an explicit 0.
struct InverterOptions {
  std::string chargeVoltage, cutoffVoltage;
  std::vector<uint32_t> chargeCurrent, dischargeCurrent;  // empty: not given
};

void ReadOrSetInverter(CliContext& ctx, const InverterOptions& o) {
  // Counts the options given: 0 means read, 4 means set, anything in between is refused.
  const int given = !o.chargeVoltage.empty() + !o.cutoffVoltage.empty() + !o.chargeCurrent.empty() +
                    !o.dischargeCurrent.empty();
  InverterLimits limits;
  if (given > 0) {
    if (given != 4) {
      PrintError(ctx.Text("cli.settings.all_four_limits"));
      ctx.exitCode = kExitRefused;
      return;
    }
    struct Voltage {
      // References bind each option's text to the limits field it fills, so parsing writes
      // straight into limits.
      const std::string& text;
      uint16_t& value;
      const char* labelKey;
      const char* option;
    };
    for (const Voltage& v : {Voltage{o.chargeVoltage, limits.chargeVoltage, "settings.label.charge_voltage", "--charge-voltage"},
                             Voltage{o.cutoffVoltage, limits.cutoffVoltage, "settings.label.cutoff_voltage", "--cutoff-voltage"}}) {
      // The first voltage that fails to parse refuses the whole set before traffic.
      if (!ParseInverterVoltage(v.text, v.value)) {
        PrintError(InverterVoltageRefusal(OptionField(ctx, v.labelKey, v.option), ctx.lang));
        ctx.exitCode = kExitRefused;
        return;
      }
    }
    struct Current {
      uint32_t given;
      uint16_t& value;
      const char* labelKey;
      const char* option;
    };
    for (const Current& c : {Current{o.chargeCurrent.front(), limits.chargeCurrent, "settings.label.charge_current", "--charge-current"},
                             Current{o.dischargeCurrent.front(), limits.dischargeCurrent, "settings.label.discharge_current", "--discharge-current"}}) {
      uint32_t amps = 0;
      // Same round trip as the hour count: text again, then ParseTypedNumber bounds it by
      // kMaxBoardWord before the narrowing cast.
      if (!ParseTypedNumber(std::to_string(c.given), kMaxBoardWord, amps)) {
        PrintError(TypedNumberRefusal(OptionField(ctx, c.labelKey, c.option), kMaxBoardWord, ctx.lang));
        ctx.exitCode = kExitRefused;
        return;
      }
      c.value = static_cast<uint16_t>(amps);
    }
  }
  SettingsResult result;
  if (!RunSettings(ctx, BoardJobKind::kSettings, result,
                   [&](SerialLink& link, uint8_t address, const CancelToken* cancel) {
                     // given is nonzero only when all four were parsed, so a set always sends
                     // complete limits.
                     return given ? SetInverterLimits(link, address, limits, cancel)
                                  : ReadInverterLimits(link, address, limits, cancel);
                   }))
    return;
  const MaintenanceMessage message =
      SettingsMessage(given ? SettingsJob::kSetInverter : SettingsJob::kReadInverter, result);
  // Built from limits after the job, so a set echoes the sent values and a read shows the board's.
  Json values = {{"chargeVoltage", InverterVoltageText(limits.chargeVoltage)},
                 {"chargeCurrent", limits.chargeCurrent},
                 {"cutoffVoltage", InverterVoltageText(limits.cutoffVoltage)},
                 {"dischargeCurrent", limits.dischargeCurrent}};
  if (ctx.json) {
    // Values are included only when the job succeeded, so a failed read does not report fields it
    // never filled.
    Report(ctx, message, result, result.Done() ? values : Json::object());
    return;
  }
  Report(ctx, message, result);
  // Text mode prints values only after a successful read; a successful set prints just the
  // outcome.
  if (!given && result.Done()) {
    std::printf("%s %s V\n%s %u A\n%s %s V\n%s %u A\n", ctx.Text("settings.label.charge_voltage").c_str(),
                InverterVoltageText(limits.chargeVoltage).c_str(), ctx.Text("settings.label.charge_current").c_str(),
                limits.chargeCurrent, ctx.Text("settings.label.cutoff_voltage").c_str(),
                InverterVoltageText(limits.cutoffVoltage).c_str(),
                ctx.Text("settings.label.discharge_current").c_str(), limits.dischargeCurrent);
  }
}

// ---- history ----

void PrintHistory(CliContext& ctx, const HistoryList& list, const HistoryReadResult& result,
                  const std::string& exported) {
  const MaintenanceMessage message = HistoryReadMessage(result, list.recordCount);
  if (ctx.json) {
    Json rows = Json::array();
    for (const auto& row : list.rows) {
      Json r = Json::object();
      // JSON keys always use the English column labels whatever --lang is, so scripts see stable
      // keys.
      for (size_t c = 0; c < kHistoryColumns; ++c) r[std::string(Tr(HistoryColumns()[c].labelKey, kLangEnglish))] = row[c];
      rows.push_back(r);
    }
    Json extra = {
        {"status", HistoryStatusCode(result, list.recordCount)}, {"count", list.recordCount}, {"records", rows}};
    if (!exported.empty()) extra["file"] = exported;
    Report(ctx, message, result, extra);
    return;
  }
  std::string line;
  // Header and rows are tab-separated in the shown language, one row per line.
  for (size_t c = 0; c < kHistoryColumns; ++c) {
    line += (c ? "\t" : "") + ctx.Text(HistoryColumns()[c].labelKey);
  }
  std::printf("%s\n", line.c_str());
  for (const auto& row : list.rows) {
    line.clear();
    for (size_t c = 0; c < kHistoryColumns; ++c) line += (c ? "\t" : "") + row[c];
    std::printf("%s\n", line.c_str());
  }
  // stdout is flushed before writing to stderr, so the rows come before the closing message when
  // both go to one place.
  std::fflush(stdout);
  // The closing message goes to stderr so the rows stay a clean table.
  std::string text = ctx.Text(message.textKey);
  if (const std::string failure = TransactionFailureText(result.failure, ctx.lang); !failure.empty())
    text += " (" + failure + ")";
  std::fprintf(stderr, "%s\n", text.c_str());
  // Rows already received are printed even when the read failed or was cancelled; only the exit
  // code reports that.
  if (!result.Done()) ctx.exitCode = result.Cancelled() ? kExitCancelled : kExitFailed;
}

void ReadHistoryLog(CliContext& ctx, const std::string& outPath) {
  HistoryList list;
  list.lang = ctx.lang;
  HistoryReadResult status;
  {
    // The bar is created only by the start hook passed to RunEntry, so it appears only once the
    // job has the port. Progress arriving before that is ignored.
    std::optional<ProgressBar> bar;
    HistoryCallbacks callbacks;
    callbacks.progress = [&bar](int percent) {
      if (bar) bar->Update(percent);
    };
    // The count of the summary stands even when no record arrives after it.
    callbacks.summary = [&list](uint16_t count) { list.recordCount = count; };
    // Records are appended in arrival order; the second argument is not used.
    callbacks.record = [&list](HistoryRecord record, uint16_t) { list.Add(record); };
    // When the entry could not run, the function returns, and nothing is exported or printed.
    if (!ctx.RunEntry<HistoryOutcome>(
            BoardJobKind::kHistoryRead, status,
            [&](const SessionSettings& session, const JobHooks& hooks) {
              return ReadBoardHistory(session, Address(ctx), callbacks, hooks);
            },
            {}, [&bar, &ctx] { bar.emplace(ctx.Text("cli.progress.history")); }))
      return;
  }
  std::string exported;
  if (!outPath.empty()) {
    std::string path = outPath;
    // An existing directory gets a file named by the PC's current date inside it; any other path
    // is used as given.
    if (std::error_code ec; std::filesystem::is_directory(NativePath(path), ec)) {
      const LocalTime now = PcLocalTime();
      path = Utf8Path(NativePath(path) / NativePath(HistoryExportFileName(now.year, now.month, now.day, ctx.lang)));
    }
    const HistoryExportOutcome written = WriteHistoryExport(path, list);
    const MaintenanceMessage message = HistoryExportMessage(written);
    // Only an open failure sets exit 1 and names the path. Any other outcome that has a message
    // prints it, but the path is still listed as exported.
    const bool failed = written == HistoryExportOutcome::kOpenFailed;
    if (message.textKey) PrintError(ctx.Text(message.textKey) + (failed ? " (" + path + ")" : ""));
    if (failed) ctx.exitCode = kExitFailed;
    else exported = path;
  }
  const int exitBefore = ctx.exitCode;
  PrintHistory(ctx, list, status, exported);
  // The export's exit code is kept over PrintHistory's unless the read was cancelled, in which
  // case 4 stands.
  if (exitBefore && ctx.exitCode != kExitCancelled) ctx.exitCode = exitBefore;
}

// Clearing the log or setting the clock.
template <typename Job>
void RunShortJob(CliContext& ctx, SettingsJob which, Job job) {
  SettingsResult result;
  // Clearing the log and setting the clock run as the kHistoryShort kind rather than the general
  // settings kind.
  if (!RunSettings(ctx, BoardJobKind::kHistoryShort, result, job)) return;
  Report(ctx, SettingsMessage(which, result), result);
}

// ---- modbus ----

void RunModbus(CliContext& ctx, const ModbusRequestFields& fields) {
  // The request bytes are built from the fields before the port is opened, so TX_DATA shows what
  // will be sent even when the job cannot run.
  const ModbusRequest request = BuildModbusRequest(fields);
  const std::string tx = ModbusSpacedHex(request);
  if (!ctx.json) {
    std::printf("TX_DATA: %s\n", tx.c_str());
    // Flushed so the sent bytes appear before anything the job prints, or before a long wait on
    // the reply.
    std::fflush(stdout);
  }
  // x is filled by the test with the received bytes' text and whether they changed.
  ModbusReply x;
  ModbusResult result;
  if (!ctx.RunJob<ModbusOutcome>(BoardJobKind::kModbus, result, [&](const JobLine& line) {
        return RunModbusTest(line.link, request, x, line.cancel);
      }))
    return;
  const MaintenanceMessage message = ModbusMessage(result, x);
  if (ctx.json) {
    Json extra = {
        {"outcome", ModbusCode(result.outcome)}, {"tx", tx}, {"rx", x.rxText}, {"rxChanged", x.rxChanged}};
    // The error key is added only when a transaction failed.
    if (result.failure.Failed()) extra["error"] = TransactionErrorKey(result.failure.error);
    Report(ctx, message, result, extra);
    return;
  }
  // RX_DATA is printed only when the reply changed x's received bytes.
  if (x.rxChanged) std::printf("RX_DATA: %s\n", x.rxText.c_str());
  std::fflush(stdout);  // the bytes before the outcome, also when both go to one file
  Report(ctx, message, result);
}

}  // namespace

// Registers the maintenance command tree. Option storage is static because each callback reads it
// after parsing; ctx is captured by reference and must outlive the parse.
void RegisterMaintenanceCommands(CLI::App& app, CliContext& ctx) {
  // ---- calibrate ----
  auto* calibrate = app.add_subcommand("calibrate", "calibrate cell voltages, temperatures or currents");
  // Exactly one of cells, temps or current must be named; calibrate alone is a parse error.
  calibrate->require_subcommand(1);
  static std::vector<std::string> cellItems, tempItems;
  auto* cells = calibrate->add_subcommand("cells", "reference cell voltages: N=MV ... (N 1..32)");
  cells->add_option("references", cellItems, "N=MV")->required();
  cells->callback([&ctx] { CalibrateCells(ctx, cellItems); });
  auto* temps = calibrate->add_subcommand("temps", "reference temperatures: NTC1=25.0 ... AIR=... PCB=...");
  temps->add_option("references", tempItems, "NTCn|AIR|PCB=degrees")->required();
  temps->callback([&ctx] { CalibrateTemperatures(ctx, tempItems); });
  static std::string currentKind, currentMa;
  auto* current = calibrate->add_subcommand("current", "current calibration: idle | chg MA | dsg MA");
  // The kind is restricted at parse time, so CalibrateCurrent only ever sees these three words.
  current->add_option("kind", currentKind, "idle, chg or dsg")->required()->check(CLI::IsMember({"idle", "chg", "dsg"}));
  current->add_option("ma", currentMa, "reference current in mA (chg, dsg)");
  static bool idleForce = false;
  current->add_flag("--force", idleForce,
                    "idle: calibrate even while the pack reports more than 100 mA (a load or charger connected)");
  current->callback([&ctx] { CalibrateCurrent(ctx, currentKind, currentMa, idleForce); });

  // ---- control ----
  auto* control = app.add_subcommand("control", "direct commands to the board");
  control->require_subcommand(1);
  static uint32_t capacityMah = 0;
  auto* capacity = control->add_subcommand("capacity", "set the remaining capacity (mAh, at most 655350)");
  capacity->add_option("mah", capacityMah, "remaining capacity in mAh")->required();
  capacity->callback([&ctx] {
    // The capacity is checked before traffic, and a refusal ends the callback with Refuse's void
    // result.
    if (const char* refusal = CheckRemainingCapacity(capacityMah)) return Refuse(ctx, refusal);
    DirectCommandInput input;
    input.remainingMah = capacityMah;
    RunCommand(ctx, DirectCommand::kEditCapacity, input);
  });
  // Both default to false, so "control mos" alone asks for both MOSFETs on.
  static bool chargeOff = false, dischargeOff = false;
  auto* mos = control->add_subcommand("mos", "switch the MOSFETs (on unless turned off here)");
  mos->add_flag("--chg-off", chargeOff, "charge MOSFET off");
  mos->add_flag("--dsg-off", dischargeOff, "discharge MOSFET off");
  mos->callback([&ctx] {
    DirectCommandInput input;
    input.chargeOff = chargeOff;
    input.dischargeOff = dischargeOff;
    RunCommand(ctx, DirectCommand::kMosMode, input);
  });
  static std::string balanceMode;
  auto* balance = control->add_subcommand("balance", "balance odd or even cells, or stop (board stays in setting mode)");
  balance->add_option("mode", balanceMode, "odd, even or off")->required()->check(CLI::IsMember({"odd", "even", "off"}));
  balance->callback([&ctx] {
    // The mode is restricted to odd, even or off; off maps to closing the balance.
    const DirectCommand command = balanceMode == "odd"    ? DirectCommand::kOddBalance
                                  : balanceMode == "even" ? DirectCommand::kEvenBalance
                                                          : DirectCommand::kCloseBalance;
    RunCommand(ctx, command, {});
  });
  auto* exitMode = control->add_subcommand("exit", "leave the board's setting mode");
  exitMode->callback([&ctx] { RunCommand(ctx, DirectCommand::kExitMode, {}); });

  // ---- settings ----
  auto* settings = app.add_subcommand("settings", "board settings: hour count, passwords, protocols, inverter");
  settings->require_subcommand(1);
  static std::vector<uint32_t> hoursToSet;
  auto* hours = settings->add_subcommand("hours", "read the hour count, or set it (asks for the time password)");
  // expected(1) on a vector makes --set take one value while leaving the vector empty when the
  // option is absent, which is how ReadOrSetHours tells read from set.
  hours->add_option("--set", hoursToSet, "set the hour count to HOURS (0 to 65535); asks for the time password")
      ->expected(1)
      ->type_name("HOURS")
      ->default_str("");
  hours->callback([&ctx] { ReadOrSetHours(ctx, hoursToSet); });
  auto* passwords = settings->add_subcommand("passwords", "set the six board passwords (asked for, never echoed)");
  passwords->callback([&ctx] { SetPasswords(ctx); });
  static int rs485 = 0, can = 0;
  auto* protocols = settings->add_subcommand("protocols", "read the inverter protocols, or set both");
  // The range checks run only on values given, so the default 0 survives as "not given".
  protocols->add_option("--rs485", rs485, "RS485 protocol number")->default_str("")->check(CLI::Range(1, static_cast<int>(Rs485Protocols().size())));
  protocols->add_option("--can", can, "CAN protocol number")->default_str("")->check(CLI::Range(1, static_cast<int>(CanProtocols().size())));
  protocols->callback([&ctx] { ReadOrSetProtocols(ctx, rs485, can); });
  static InverterOptions inverterOptions;
  auto* inverter = settings->add_subcommand("inverter", "read the inverter limits, or set all four");
  inverter->add_option("--charge-voltage", inverterOptions.chargeVoltage, "charge voltage, V (one decimal)");
  inverter->add_option("--charge-current", inverterOptions.chargeCurrent, "charge current limit, A")->expected(1);
  inverter->add_option("--cutoff-voltage", inverterOptions.cutoffVoltage, "discharge cut-off voltage, V");
  inverter->add_option("--discharge-current", inverterOptions.dischargeCurrent, "discharge current limit, A")
      ->expected(1);
  inverter->callback([&ctx] { ReadOrSetInverter(ctx, inverterOptions); });

  // ---- history ----
  auto* history = app.add_subcommand("history", "the board's history log");
  history->require_subcommand(1);
  static std::string exportPath;
  auto* read = history->add_subcommand("read", "read the whole log and show it as the history list does");
  // The help text describes the export as GBK and tab-separated; its writing is done by
  // WriteHistoryExport.
  read->add_option("-o,--output", exportPath, "also export it to this .xls file (GBK, tab-separated)");
  read->callback([&ctx] {
    // The output path is checked before the board is contacted; a rejected path exits 2 without
    // reading.
    if (!exportPath.empty() && !ctx.CheckOutputPath(exportPath)) {
      ctx.exitCode = kExitRefused;
      return;
    }
    ReadHistoryLog(ctx, exportPath);
  });
  auto* clear = history->add_subcommand("clear", "clear the board's history log");
  clear->callback([&ctx] {
    RunShortJob(ctx, SettingsJob::kClearHistory, [](SerialLink& link, uint8_t address, const CancelToken* cancel) {
      return ClearHistory(link, address, cancel);
    });
  });

  auto* clock = app.add_subcommand("clock", "the board's clock");
  clock->require_subcommand(1);
  auto* clockSet = clock->add_subcommand("set", "set the board's clock to this PC's local time");
  clockSet->callback([&ctx] {
    // The time is taken once, checked, then captured by value, so the board gets exactly the
    // checked time.
    const LocalTime now = PcLocalTime();
    if (const char* refusal = CheckPcClock(now)) return Refuse(ctx, refusal);
    RunShortJob(ctx, SettingsJob::kSetClock, [now](SerialLink& link, uint8_t address, const CancelToken* cancel) {
      return SetBoardClock(link, address, now, cancel);
    });
  });

  // ---- modbus ----
  static ModbusRequestFields modbusFields;
  auto* modbus = app.add_subcommand("modbus", "send one Modbus RTU request and show the raw bytes");
  // Each field is bounded by its kModbusMax constant at parse time. Fields not given keep the
  // values ModbusRequestFields starts with.
  modbus->add_option("--addr", modbusFields.address, "device address")->check(CLI::Range(0u, kModbusMaxAddress));
  modbus->add_option("--fn", modbusFields.function, "function code")->check(CLI::Range(0u, kModbusMaxFunction));
  modbus->add_option("--reg", modbusFields.reg, "register")->check(CLI::Range(0u, kModbusMaxRegister));
  modbus->add_option("--count", modbusFields.data, "data or length")->check(CLI::Range(0u, kModbusMaxData));
  modbus->callback([&ctx] { RunModbus(ctx, modbusFields); });
}

}  // namespace mt::cli
