// bmsctl params read | write | show | edit | diff: the board's parameter set
// and .fig files, in page units, checked by the parameter page's rules.
// Exit codes: the shared table (cli/exit_codes.h).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/progress_bar.h"
#include "core/parameters/page_fields.h"
#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_ops.h"
#include "core/parameters/parameter_page.h"
#include "core/parameters/parameter_verify.h"
#include "core/text/catalogue.h"
#include "core/text/display_width.h"
#include "core/text/fill.h"

namespace mt::cli {
namespace {

struct ParamOptions {
  std::string file;
  std::string out;
  std::vector<std::string> assignments;
  bool dryRun = false;
  bool verify = false;
};

// Turns a page row's text into a typed JSON value. A check is true only for "1"; a number goes
// through stoll and a decimal through stod, which throw on text they cannot parse. An empty list
// gives null, and any other list value is parsed as an integer. Text and any other kind stay
// strings.
nlohmann::ordered_json RowValue(const PageRow& row) {
  switch (row.kind) {
    case RowKind::kCheck: return row.value == "1";
    case RowKind::kNumber: return std::stoll(row.value);
    case RowKind::kDecimal: return std::stod(row.value);
    case RowKind::kList:
      if (row.value.empty()) return nullptr;
      return std::stoll(row.value);
    default: return row.value;
  }
}

// Indents by two spaces and leaves non-ASCII unescaped. Invalid UTF-8 is replaced instead of
// throwing, which matters because board texts can hold single code-page bytes.
std::string Dump(const nlohmann::ordered_json& j) { return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

// A text as the board holds it: single bytes, any of which may come from the
// board. Printable ASCII shows as it is; anything else (control bytes that
// would drive the terminal, code-page bytes) as \xNN.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // Quote and backslash are escaped so the quoted form stays unambiguous. For example, bytes A,
    // 0x07, " print as "A\x07\"".
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // "\xNN" plus its terminator is five bytes, so eight is enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// Builds the text-mode value. The order of tests matters: an empty list shows the catalogue's
// "none" before anything else, and a check shows a translated on/off. Text is quoted with its unit
// after the closing quote. Everything else is value plus unit, e.g. "3650" and "mV" give "3650
// mV".
std::string Shown(const PageRow& row, Language lang) {
  if (row.kind == RowKind::kList && row.value.empty()) return std::string(Tr("param.value.none", lang));
  if (row.kind == RowKind::kCheck) return std::string(Tr(row.value == "1" ? "param.value.on" : "param.value.off", lang));
  if (row.kind == RowKind::kText) return Quoted(row.value) + (row.unit.empty() ? "" : " " + row.unit);
  std::string shown = row.value + (row.unit.empty() ? "" : " " + row.unit);
  // Another item shows the same text: name the item, which is what the board stores.
  if (row.kind == RowKind::kList && row.ambiguous) {
    // The catalogue's item pattern gets both the shown text and row.index, so two items with the
    // same text can still be told apart.
    shown = TrFill("param.value.item", lang, {{"value", shown}, {"index", row.index}});
  }
  return shown;
}

std::string Padded(const std::string& text, size_t width) { return PadToWidth(text, width); }

// JSON mode prints one object keyed by row.key in row order; ordered_json keeps insertion order,
// and a repeated key overwrites the earlier value. Text mode pads the key to 22 columns and the
// label to 26 before the shown value.
void PrintRows(const std::vector<PageRow>& rows, bool json, Language lang) {
  if (json) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& row : rows) j[row.key] = RowValue(row);
    std::printf("%s\n", Dump(j).c_str());
    return;
  }
  for (const auto& row : rows) {
    std::printf("%-22s %s %s\n", row.key.c_str(), Padded(row.label, 26).c_str(), Shown(row, lang).c_str());
  }
}

// `beforeName` and `afterName` are the JSON keys ("board", "file"); the
// listing names the two sides in the interface language.
void PrintDifferences(const std::vector<RowDifference>& diffs, const char* beforeName, const char* afterName,
                      const CliContext& ctx, bool json) {
  // Each entry takes its key, label and kind from the before side. List rows also carry
  // "<side>Item" indices, e.g. "boardItem" and "fileItem".
  if (json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : diffs) {
      nlohmann::ordered_json entry = {{"key", d.before.key},
                                      {"label", d.before.label},
                                      {beforeName, RowValue(d.before)},
                                      {afterName, RowValue(d.after)}};
      if (d.before.kind == RowKind::kList) {
        entry[std::string(beforeName) + "Item"] = d.before.index;
        entry[std::string(afterName) + "Item"] = d.after.index;
      }
      list.push_back(entry);
    }
    nlohmann::ordered_json j = {{"differences", list}};
    std::printf("%s\n", Dump(j).c_str());
    return;
  }
  // The side names become catalogue keys such as "cli.param.side.board", so every name passed in
  // ("board", "file", "was", "now") needs an entry there.
  const std::string beforeSide = ctx.Text((std::string("cli.param.side.") + beforeName).c_str());
  const std::string afterSide = ctx.Text((std::string("cli.param.side.") + afterName).c_str());
  for (const auto& d : diffs) {
    std::printf("%s\n", ctx.Text("cli.param.difference", {{"key", Padded(d.before.key, 22)},
                                                          {"label", Padded(d.before.label, 26)},
                                                          {"before_side", beforeSide},
                                                          {"before", Shown(d.before, ctx.lang)},
                                                          {"after_side", afterSide},
                                                          {"after", Shown(d.after, ctx.lang)}})
                             .c_str());
  }
  // Only text mode says there were no differences; JSON gives an empty array.
  if (diffs.empty()) std::printf("%s\n", ctx.Text("cli.param.no_differences").c_str());
}

// Loads a .fig into `set`; warns about keys that did not load. False with
// the message printed.
bool LoadFile(CliContext& ctx, const std::string& path, ParameterSet& set, FileReport* reportOut = nullptr) {
  // Clearing first means a failed read never leaves the caller's earlier values in place. The
  // report is copied out even when the read fails.
  set = ParameterSet{};
  FileReport report;
  const FileStatus status = ReadParameterFile(path, set, &report);
  if (reportOut) *reportOut = report;
  if (status != FileStatus::kOk) {
    PrintError(FileStatusMessage(status, ctx.lang) + ": " + path);
    ctx.exitCode = kExitBadInput;
    return false;
  }
  const std::string warning = FileReportMessage(report, ctx.lang);
  if (!warning.empty()) std::fprintf(stderr, "bmsctl: %s: %s", path.c_str(), warning.c_str());
  return true;
}

// The loaded-completely rule: false with the keys named when the file lacks
// a key (or could not use one) that `given` does not supply.
bool RefuseIncomplete(CliContext& ctx, const std::string& path, const FileReport& report,
                      const std::vector<std::string>& given) {
  // Returns true, meaning go on, when every key the file lacked or could not use appears in
  // `given`. `edit` passes its assigned keys, while `write` passes none and so refuses any gap.
  const std::vector<std::string> keys = IncompleteKeys(report, given);
  if (keys.empty()) return true;
  PrintError(IncompleteFileMessage(path, keys, ctx.lang) + " " + ctx.Text("param.file.incomplete_hint"));
  ctx.exitCode = kExitBadInput;
  return false;
}

// Shows a set through the page and collects it back with the page's rules.
bool Validate(CliContext& ctx, ParameterPage& page, ParameterSet& collected) {
  // The caller must have shown a set on `page` first. Its rules decide, and a failure is a
  // bad-input exit.
  collected = ParameterSet{};
  const CollectResult result = page.CollectParameters(collected, ctx.lang);
  if (!result.ok) {
    PrintError(result.message);
    ctx.exitCode = kExitBadInput;
  }
  return result.ok;
}

// Runs a read or a write through the board-job runner with a progress bar
// (its label the catalogue's `labelKey`) from the moment the port is taken.
// False when the port could not be had (message printed).
template <typename Entry>
bool RunOnBoard(CliContext& ctx, BoardJobKind kind, const char* labelKey, int lastPosition, ParameterResult& result,
                Entry entry) {
  // The bar exists only once `opened` runs, i.e. once the port is taken. Progress before that
  // still advances `furthest`.
  std::optional<ProgressBar> bar;
  // The write ends by setting its bar's position to 50, full on the page's
  // 0..50 bar; here the bar only moves forward.
  int furthest = 0;
  auto progress = [&](int position) {
    // Clamped to lastPosition and never moving back. With lastPosition 50, position 30 shows 60%,
    // a later 20 stays at 60%, and 70 clamps to 50 and shows 100%.
    furthest = std::max(furthest, std::min(position, lastPosition));
    if (bar) bar->Update(furthest * 100 / lastPosition);
  };
  auto opened = [&] {
    bar.emplace(ctx.Text(labelKey));
    bar->Update(0);
  };
  // False means the port could not be had, and RunEntry has then reported it. After a true return
  // the bar is dereferenced, so this relies on `opened` having run whenever RunEntry succeeds.
  if (!ctx.RunEntry<ParameterOutcome>(kind, result, entry, progress, opened)) return false;
  // A finished job is shown full even if the last reported position fell short. A job that did not
  // finish leaves the bar where it stopped.
  if (result.Done()) bar->Update(100);
  bar->Finish();
  return true;
}

// The message and exit code of a read or write that did not end done.
void ReportFailure(CliContext& ctx, const ParameterResult& result, bool write) {
  PrintError(write ? WriteOutcomeMessage(result, ctx.lang) : ReadOutcomeMessage(result, ctx.lang));
  // A cancelled job exits with kExitCancelled; any other unfinished outcome exits with
  // kExitFailed.
  ctx.exitCode = result.Cancelled() ? kExitCancelled : kExitFailed;
}

bool ReadBoard(CliContext& ctx, ParameterSet& set) {
  // The address is narrowed to one byte, so values above 255 wrap modulo 256.
  const auto address = static_cast<uint8_t>(ctx.address);
  ParameterResult result;
  // The entry fills the caller's `set` through its reference capture.
  if (!RunOnBoard(ctx, BoardJobKind::kParameterRead, "cli.progress.read_params", kReadLastPosition, result,
                  [&](const SessionSettings& session, const JobHooks& hooks) {
                    return RunParameterRead(session, address, ctx.afe, set, hooks);
                  }))
    return false;
  // Port failures were already reported by RunOnBoard; only the board's own outcome is reported
  // here.
  if (result.Done()) return true;
  ReportFailure(ctx, result, false);
  return false;
}

bool WriteBoard(CliContext& ctx, const ParameterSet& set) {
  const auto address = static_cast<uint8_t>(ctx.address);
  ParameterResult result;
  if (!RunOnBoard(ctx, BoardJobKind::kParameterWrite, "cli.progress.write_params", kWriteLastPosition, result,
                  [&](const SessionSettings& session, const JobHooks& hooks) {
                    return RunParameterWrite(session, address, ctx.afe, set, hooks);
                  }))
    return false;
  if (result.Done()) return true;
  ReportFailure(ctx, result, true);
  return false;
}

// Rows are built for the context's afe and interface language, so file and board sets compare
// field by field on the same page layout.
std::vector<PageRow> RowsOf(const CliContext& ctx, const ParameterSet& set) { return RowsOfSet(set, ctx.afe, ctx.lang); }

void CmdRead(CliContext& ctx, const ParamOptions& o) {
  // The output path is checked before the board is touched, so a bad path costs no read.
  if (!o.out.empty() && !ctx.CheckOutputPath(o.out)) {
    ctx.exitCode = kExitBadInput;
    return;
  }
  ParameterSet set;
  if (!ReadBoard(ctx, set)) return;
  // The listing is printed before the file is saved, so it appears even when the save then fails.
  PrintRows(RowsOf(ctx, set), ctx.json, ctx.lang);
  if (!o.out.empty()) {
    const FileStatus status = WriteParameterFile(o.out, set);
    if (status != FileStatus::kOk) {
      PrintError(FileStatusMessage(status, ctx.lang) + ": " + o.out);
      ctx.exitCode = kExitFailed;  // the set was read; only the file could not be written
    }
  }
}

// Reads only the file. There is no board, no page rules and no completeness refusal; missing keys
// only produce LoadFile's warning.
void CmdShow(CliContext& ctx, const ParamOptions& o) {
  ParameterSet set;
  if (!LoadFile(ctx, o.file, set)) return;
  PrintRows(RowsOf(ctx, set), ctx.json, ctx.lang);
}

void CmdEdit(CliContext& ctx, const ParamOptions& o) {
  ParameterSet set;
  FileReport report;
  if (!LoadFile(ctx, o.file, set, &report)) return;
  std::vector<std::string> given;
  for (const auto& a : o.assignments) {
    const size_t eq = a.find('=');
    // Rejects an argument with no '=' or with an empty key, such as "=5". An empty value, as in
    // "Key=", passes here.
    if (eq == std::string::npos || eq == 0) {
      PrintError(ctx.Text("cli.param.expected_assignment", {{"arg", a}}));
      ctx.exitCode = kExitBadInput;
      return;
    }
    // The keys given on the command line are what RefuseIncomplete accepts in place of keys the
    // file lacked.
    given.push_back(a.substr(0, eq));
  }
  // A key the file lacks is taken only from the command line, by its file key.
  if (!RefuseIncomplete(ctx, o.file, report, given)) return;
  // Registers the page has no field for take their raw file value first.
  for (const auto& a : o.assignments) {
    // The '=' is known to be present because the first loop already rejected arguments without
    // one.
    const size_t eq = a.find('=');
    if (!IsRawFileKey(a.substr(0, eq))) continue;
    // Raw values go into the set before the page shows it, so the page starts from them.
    if (auto error = ApplyRawFileValue(set, a.substr(0, eq), a.substr(eq + 1), ctx.lang)) {
      PrintError(*error);
      ctx.exitCode = kExitBadInput;
      return;
    }
  }
  // The page is shown from the set with the raw values already applied; page assignments then
  // change the page, not the set.
  ParameterPage page(ctx.afe);
  page.ShowParameters(set);
  // Edits first (a new sense resistor refills the lists), then lists and switches.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& a : o.assignments) {
      const size_t eq = a.find('=');
      const std::string key = a.substr(0, eq);
      if (IsRawFileKey(key)) continue;
      const bool isEdit = ParameterPage::IsEdit(key) || key == "ManufactureDate";
      if (isEdit != (pass == 0)) continue;
      if (auto error = ApplyPageValue(page, key, a.substr(eq + 1), ctx.lang)) {
        PrintError(*error);
        ctx.exitCode = kExitBadInput;
        return;
      }
    }
  }
  ParameterSet collected;
  // Nothing is written unless the page's rules accept the collected set.
  if (!Validate(ctx, page, collected)) return;
  // Unlike `read`, a failed save here exits with kExitBadInput.
  const FileStatus status = WriteParameterFile(o.out, collected);
  if (status != FileStatus::kOk) {
    PrintError(FileStatusMessage(status, ctx.lang) + ": " + o.out);
    ctx.exitCode = kExitBadInput;
    return;
  }
  // What was written, and which fields now differ from the file started from.
  const auto diffs = DiffRows(RowsOf(ctx, set), RowsOf(ctx, collected));
  if (ctx.json) {
    nlohmann::ordered_json changed = nlohmann::ordered_json::array();
    for (const auto& d : diffs) {
      changed.push_back({{"key", d.before.key}, {"label", d.before.label}, {"was", RowValue(d.before)},
                         {"now", RowValue(d.after)}});
    }
    // "changed" is the count and "fields" lists each change with its was/now values.
    nlohmann::ordered_json j = {{"written", o.out}, {"from", o.file}, {"changed", diffs.size()}, {"fields", changed}};
    std::printf("%s\n", Dump(j).c_str());
    return;
  }
  std::printf("%s\n", ctx.Text("cli.params.edited", {{"file", o.out}, {"from", o.file}, {"count", std::to_string(diffs.size())}})
                          .c_str());
  if (!diffs.empty()) PrintDifferences(diffs, "was", "now", ctx, false);
}

void CmdDiff(CliContext& ctx, const ParamOptions& o) {
  ParameterSet file;
  // The file is loaded before the board is read, so a bad file fails without taking the port. An
  // incomplete file is not refused here.
  if (!LoadFile(ctx, o.file, file)) return;
  ParameterSet board;
  if (!ReadBoard(ctx, board)) return;
  const auto diffs = DiffRows(RowsOf(ctx, board), RowsOf(ctx, file));
  PrintDifferences(diffs, "board", "file", ctx, ctx.json);
  // Exit 0 when the sets match, kExitDifferences otherwise.
  ctx.exitCode = diffs.empty() ? 0 : kExitDifferences;
}

void CmdWrite(CliContext& ctx, const ParamOptions& o) {
  ParameterSet file;
  FileReport report;
  if (!LoadFile(ctx, o.file, file, &report)) return;
  // The empty list means no key may be missing; there is nothing to supply it.
  if (!RefuseIncomplete(ctx, o.file, report, {})) return;
  ParameterPage page(ctx.afe);
  page.ShowParameters(file);
  ParameterSet collected;
  // The set that is written or compared is the page's collected set, not the raw file.
  if (!Validate(ctx, page, collected)) return;  // nothing is sent
  // A dry run reads the board and compares it with exactly what would be sent. Its exit code
  // matches `diff`.
  if (o.dryRun) {
    ParameterSet board;
    if (!ReadBoard(ctx, board)) return;
    const auto diffs = DiffRows(RowsOf(ctx, board), RowsOf(ctx, collected));
    PrintDifferences(diffs, "board", "file", ctx, ctx.json);
    ctx.exitCode = diffs.empty() ? 0 : kExitDifferences;
    return;
  }
  if (!WriteBoard(ctx, collected)) return;
  if (!o.verify) {
    if (!ctx.json) std::printf("%s\n", ctx.Text("param.write.stored").c_str());
    else std::printf("{\"written\": true}\n");
    return;
  }
  ParameterSet back;
  if (!ReadBoard(ctx, back)) return;
  // The result yields two things: fields whose read-back differs (notTaken) and registers listed
  // in check.registers.
  const WriteVerification check = VerifyWrittenSet(collected, back, ctx.afe, ctx.lang);
  const auto& diffs = check.notTaken;
  const auto& raw = check.registers;
  if (ctx.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : diffs) {
      list.push_back({{"key", d.before.key}, {"written", RowValue(d.before)}, {"board", RowValue(d.after)}});
    }
    nlohmann::ordered_json j = {{"written", true}, {"notTaken", list}, {"registersDiffering", raw}};
    std::printf("%s\n", Dump(j).c_str());
  } else {
    for (const auto& d : diffs) {
      std::printf("%s\n", ctx.Text("cli.param.not_taken", {{"key", Padded(d.before.key, 22)},
                                                          {"label", Padded(d.before.label, 26)},
                                                          {"written", Shown(d.before, ctx.lang)},
                                                          {"board", Shown(d.after, ctx.lang)}})
                               .c_str());
    }
    // Text mode lists registers only when no field differed; JSON always carries both lists.
    if (diffs.empty() && !raw.empty()) {
      std::string list;
      for (const auto& r : raw) list += (list.empty() ? "" : " ") + r;
      std::printf("%s\n", ctx.Text("cli.param.not_taken_registers", {{"registers", list}}).c_str());
    }
    if (diffs.empty() && raw.empty()) std::printf("%s\n", ctx.Text("param.write.verified").c_str());
  }
  // Either kind of mismatch makes the exit kExitDifferences even though the write itself finished.
  if (!diffs.empty() || !raw.empty()) ctx.exitCode = kExitDifferences;
}

}  // namespace

void RegisterParameterCommands(CLI::App& app, CliContext& ctx) {
  // One static options object serves every subcommand; it outlives parsing so the callbacks can
  // read it. The callbacks capture ctx by reference, so ctx must outlive the app's run.
  static ParamOptions o;
  auto* params = app.add_subcommand("params", "read, write, show, edit and compare parameter sets (.fig files)");
  // Exactly one of read, write, show, edit or diff must follow `params`.
  params->require_subcommand(1);
  // fallthrough lets options the subcommand does not know be matched by its parent commands.
  params->fallthrough();
  params->footer(
      "Values are in page units (mV, mA, mAh, degrees C, s). Exit codes as in bmsctl --help: 0 done or no "
      "differences; 1 the port or the board failed; 2 bad file, value or rule (nothing sent); 3 differences found or "
      "fields that did not take; 4 cancelled (the board left its setting mode without storing).");

  auto* read = params->add_subcommand("read", "read the board's parameter set");
  read->add_option("-o,--output", o.out, "also save the set as this .fig file");
  read->fallthrough();
  read->callback([&ctx] { CmdRead(ctx, o); });

  auto* write = params->add_subcommand(
      "write", "check a .fig file with the page's rules and write it to the board (a file with keys missing is refused)");
  write->add_option("file", o.file, "parameter file")->required();
  write->add_flag("--dry-run", o.dryRun, "check and show what would change, write nothing");
  write->add_flag("--verify", o.verify, "read the set back after storing and report fields that did not take");
  write->fallthrough();
  write->callback([&ctx] { CmdWrite(ctx, o); });

  auto* show = params->add_subcommand("show", "show a .fig file in page units");
  show->add_option("file", o.file, "parameter file")->required();
  show->fallthrough();
  show->callback([&ctx] { CmdShow(ctx, o); });

  auto* edit = params->add_subcommand("edit", "change values of a .fig file (page units), checked as on the page");
  edit->add_option("file", o.file, "parameter file to start from")->required();
  // Takes every remaining positional argument after the file as an assignment.
  edit->add_option("assignments", o.assignments,
                   "KEY=VALUE in page units; a list takes its item text or #INDEX (the item index the board stores)")
      ->required();
  edit->add_option("-o,--output", o.out, "file to write")->required();
  edit->fallthrough();
  edit->callback([&ctx] { CmdEdit(ctx, o); });

  auto* diff = params->add_subcommand("diff", "list the fields where the board and a .fig file differ");
  diff->add_option("file", o.file, "parameter file")->required();
  diff->fallthrough();
  diff->callback([&ctx] { CmdDiff(ctx, o); });
}

}  // namespace mt::cli
