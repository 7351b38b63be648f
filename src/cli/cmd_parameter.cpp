// bmsctl params read | write | show | edit | diff: the board's parameter set
// and .fig files, in page units, checked by the parameter page's rules.
//
// Exit codes: 0 done (no differences); 1 differences found (diff, --dry-run)
// or fields that did not take (--verify); 2 bad input (file, value, rule,
// no port); 3 the board (port, read or write failed, other front-end chip).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/progress_bar.h"
#include "core/comm/port_busy.h"
#include "core/parameters/page_fields.h"
#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_ops.h"
#include "core/parameters/parameter_page.h"

namespace mt::cli {
namespace {

constexpr int kExitDifferences = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitBoard = 3;

struct ParamOptions {
  std::string file;
  std::string out;
  std::vector<std::string> assignments;
  bool dryRun = false;
  bool verify = false;
};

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

std::string Dump(const nlohmann::ordered_json& j) { return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

// A text as the board holds it: single bytes, any of which may come from the
// board. Printable ASCII shows as it is; anything else (control bytes that
// would drive the terminal, code-page bytes) as \xNN.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string Shown(const PageRow& row) {
  if (row.kind == RowKind::kList && row.value.empty()) return "(none)";
  if (row.kind == RowKind::kCheck) return row.value == "1" ? "on" : "off";
  if (row.kind == RowKind::kText) return Quoted(row.value) + (row.unit.empty() ? "" : " " + row.unit);
  std::string shown = row.value + (row.unit.empty() ? "" : " " + row.unit);
  // Another item shows the same text: name the item, which is what the board stores.
  if (row.kind == RowKind::kList && row.ambiguous) shown += " (item #" + std::to_string(row.index) + ")";
  return shown;
}

// Columns on a terminal: CJK characters take two, other characters one.
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0) {
      n = 4;
      cp = c & 0x07u;
    } else if (c >= 0xE0) {
      n = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xC0) {
      n = 2;
      cp = c & 0x1Fu;
    }
    for (size_t k = 1; k < n && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6);
    width += wide ? 2 : 1;
    i += n;
  }
  return width;
}

std::string Padded(const std::string& text, size_t width) {
  const size_t shown = DisplayWidth(text);
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

void PrintRows(const std::vector<PageRow>& rows, bool json) {
  if (json) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& row : rows) j[row.key] = RowValue(row);
    std::printf("%s\n", Dump(j).c_str());
    return;
  }
  for (const auto& row : rows) {
    std::printf("%-22s %s %s\n", row.key.c_str(), Padded(row.label, 26).c_str(), Shown(row).c_str());
  }
}

void PrintDifferences(const std::vector<RowDifference>& diffs, const char* beforeName, const char* afterName,
                      bool json) {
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
  for (const auto& d : diffs) {
    std::printf("%-22s %s %s %s, %s %s\n", d.before.key.c_str(), Padded(d.before.label, 26).c_str(), beforeName,
                Shown(d.before).c_str(), afterName, Shown(d.after).c_str());
  }
  if (diffs.empty()) std::printf("no differences\n");
}

// Loads a .fig into `set`; warns about keys that did not load. False with
// the message printed.
bool LoadFile(CliContext& ctx, const std::string& path, ParameterSet& set, FileReport* reportOut = nullptr) {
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

// Shows a set through the page and collects it back with the page's rules.
bool Validate(CliContext& ctx, ParameterPage& page, ParameterSet& collected) {
  collected = ParameterSet{};
  const CollectResult result = page.CollectParameters(collected, ctx.lang);
  if (!result.ok) {
    PrintError(result.message);
    ctx.exitCode = kExitBadInput;
  }
  return result.ok;
}

// Opens the port, runs a read or a write with a progress bar, closes it.
template <typename Operation>
ParameterOutcome RunOnBoard(CliContext& ctx, const char* label, int lastPosition, Operation operation) {
  SerialPort serial;
  LinkSettings link;
  std::string error;
  if (!ctx.OpenPort(serial, link, error, true)) {
    PrintError(error);
    ctx.exitCode = kExitBoard;
    return ParameterOutcome::kPortError;
  }
  PortBusyRelease release;
  ProgressBar bar(label);
  bar.Update(0);
  // The write ends by setting its bar's position to 50, full on the page's
  // 0..50 bar; here the bar only moves forward.
  int furthest = 0;
  const ParameterOutcome outcome = operation(serial, [&](int position) {
    furthest = std::max(furthest, std::min(position, lastPosition));
    bar.Update(furthest * 100 / lastPosition);
  });
  if (outcome == ParameterOutcome::kDone) bar.Update(100);
  bar.Finish();
  serial.Close();
  return outcome;
}

bool ReadBoard(CliContext& ctx, ParameterSet& set) {
  const auto address = static_cast<uint8_t>(ctx.address);
  const ParameterOutcome outcome =
      RunOnBoard(ctx, "Reading parameters", kReadLastPosition, [&](SerialLink& port, const ProgressFn& progress) {
        return ReadParameters(port, address, ctx.afe, set, progress);
      });
  if (outcome == ParameterOutcome::kDone) return true;
  if (outcome != ParameterOutcome::kPortError) PrintError(ReadOutcomeMessage(outcome, ctx.lang));
  ctx.exitCode = kExitBoard;
  return false;
}

bool WriteBoard(CliContext& ctx, const ParameterSet& set) {
  const auto address = static_cast<uint8_t>(ctx.address);
  const ParameterOutcome outcome =
      RunOnBoard(ctx, "Writing parameters", kWriteLastPosition, [&](SerialLink& port, const ProgressFn& progress) {
        return WriteParameters(port, address, ctx.afe, set, progress);
      });
  if (outcome == ParameterOutcome::kDone) return true;
  if (outcome != ParameterOutcome::kPortError) PrintError(WriteOutcomeMessage(outcome, ctx.lang));
  ctx.exitCode = kExitBoard;
  return false;
}

std::vector<PageRow> RowsOf(const CliContext& ctx, const ParameterSet& set) {
  ParameterPage page(ctx.afe);
  page.ShowParameters(set);
  return DescribePage(page, ctx.lang);
}

// Registers written whose value differs between two sets, beyond what the
// page shows (for example bits the page does not carry).
std::vector<std::string> RawDifferences(const ParameterSet& a, const ParameterSet& b) {
  std::vector<std::string> regs;
  char name[16];
  for (int reg = kRegParamFirst; reg <= kRegExtraLast; ++reg) {
    const auto r = static_cast<uint8_t>(reg);
    if (IsParameterWordRegister(r) && a.WireValue(r) != b.WireValue(r)) {
      std::snprintf(name, sizeof name, "0x%02X", reg);
      regs.emplace_back(name);
    }
  }
  const std::pair<TextRegister, const char*> texts[] = {
      {TextRegister::kManufacturer, "0xA0"}, {TextRegister::kDeviceName, "0xA1"}, {TextRegister::kBarCode, "0xA2"}};
  for (const auto& [t, reg] : texts) {
    if (a.Text(t) != b.Text(t)) regs.emplace_back(reg);
  }
  return regs;
}

void CmdRead(CliContext& ctx, const ParamOptions& o) {
  if (!o.out.empty() && !ctx.CheckOutputPath(o.out)) {
    ctx.exitCode = kExitBadInput;
    return;
  }
  ParameterSet set;
  if (!ReadBoard(ctx, set)) return;
  PrintRows(RowsOf(ctx, set), ctx.json);
  if (!o.out.empty()) {
    const FileStatus status = WriteParameterFile(o.out, set);
    if (status != FileStatus::kOk) {
      PrintError(FileStatusMessage(status, ctx.lang) + ": " + o.out);
      ctx.exitCode = kExitBadInput;
    }
  }
}

void CmdShow(CliContext& ctx, const ParamOptions& o) {
  ParameterSet set;
  if (!LoadFile(ctx, o.file, set)) return;
  PrintRows(RowsOf(ctx, set), ctx.json);
}

void CmdEdit(CliContext& ctx, const ParamOptions& o) {
  ParameterSet set;
  if (!LoadFile(ctx, o.file, set)) return;
  ParameterPage page(ctx.afe);
  page.ShowParameters(set);
  // Edits first (a new sense resistor refills the lists), then lists and switches.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& a : o.assignments) {
      const size_t eq = a.find('=');
      if (eq == std::string::npos || eq == 0) {
        PrintError("expected KEY=VALUE, got " + a);
        ctx.exitCode = kExitBadInput;
        return;
      }
      const std::string key = a.substr(0, eq);
      const bool isEdit = ParameterPage::IsEdit(key) || key == "ManufactureDate";
      if (isEdit != (pass == 0)) continue;
      if (auto error = ApplyPageValue(page, key, a.substr(eq + 1))) {
        PrintError(*error);
        ctx.exitCode = kExitBadInput;
        return;
      }
    }
  }
  ParameterSet collected;
  if (!Validate(ctx, page, collected)) return;
  const FileStatus status = WriteParameterFile(o.out, collected);
  if (status != FileStatus::kOk) {
    PrintError(FileStatusMessage(status, ctx.lang) + ": " + o.out);
    ctx.exitCode = kExitBadInput;
  }
}

void CmdDiff(CliContext& ctx, const ParamOptions& o) {
  ParameterSet file;
  if (!LoadFile(ctx, o.file, file)) return;
  ParameterSet board;
  if (!ReadBoard(ctx, board)) return;
  const auto diffs = DiffRows(RowsOf(ctx, board), RowsOf(ctx, file));
  PrintDifferences(diffs, "board", "file", ctx.json);
  ctx.exitCode = diffs.empty() ? 0 : kExitDifferences;
}

void CmdWrite(CliContext& ctx, const ParamOptions& o) {
  ParameterSet file;
  FileReport report;
  if (!LoadFile(ctx, o.file, file, &report)) return;
  // A key that did not load stands at 0 (a charge overcurrent of 0 mA, a
  // delay of 0 s) and no page rule catches most of them; a technician at the
  // page would see the zeros before pressing Write, here nobody does.
  if (!report.missing.empty() || !report.unreadable.empty() || !report.repeated.empty()) {
    PrintError(o.file + ": the file did not load completely (see above); nothing written. Set the values with "
               "'params edit' first.");
    ctx.exitCode = kExitBadInput;
    return;
  }
  ParameterPage page(ctx.afe);
  page.ShowParameters(file);
  ParameterSet collected;
  if (!Validate(ctx, page, collected)) return;  // nothing is sent
  if (o.dryRun) {
    ParameterSet board;
    if (!ReadBoard(ctx, board)) return;
    const auto diffs = DiffRows(RowsOf(ctx, board), RowsOf(ctx, collected));
    PrintDifferences(diffs, "board", "file", ctx.json);
    ctx.exitCode = diffs.empty() ? 0 : kExitDifferences;
    return;
  }
  if (!WriteBoard(ctx, collected)) return;
  if (!o.verify) {
    if (!ctx.json) std::printf("written and stored\n");
    else std::printf("{\"written\": true}\n");
    return;
  }
  ParameterSet back;
  if (!ReadBoard(ctx, back)) return;
  const auto diffs = DiffRows(RowsOf(ctx, collected), RowsOf(ctx, back));
  const auto raw = RawDifferences(collected, back);
  if (ctx.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : diffs) {
      list.push_back({{"key", d.before.key}, {"written", RowValue(d.before)}, {"board", RowValue(d.after)}});
    }
    nlohmann::ordered_json j = {{"written", true}, {"notTaken", list}, {"registersDiffering", raw}};
    std::printf("%s\n", Dump(j).c_str());
  } else {
    for (const auto& d : diffs) {
      std::printf("did not take: %-22s %s written %s, board %s\n", d.before.key.c_str(),
                  Padded(d.before.label, 26).c_str(), Shown(d.before).c_str(), Shown(d.after).c_str());
    }
    if (diffs.empty() && !raw.empty()) {
      std::string list;
      for (const auto& r : raw) list += " " + r;
      std::printf("did not take: registers%s\n", list.c_str());
    }
    if (diffs.empty() && raw.empty()) std::printf("written, stored and verified\n");
  }
  if (!diffs.empty() || !raw.empty()) ctx.exitCode = kExitDifferences;
}

}  // namespace

void RegisterParameterCommands(CLI::App& app, CliContext& ctx) {
  static ParamOptions o;
  auto* params = app.add_subcommand("params", "read, write, show, edit and compare parameter sets (.fig files)");
  params->require_subcommand(1);
  params->fallthrough();
  params->footer(
      "Values are in page units (mV, mA, mAh, degrees C, s). Exit codes: 0 done or no differences; 1 differences "
      "found or fields that did not take; 2 bad file, value or rule; 3 no port, or the board did not complete the job.");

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
