// bmsctl bank scan, and status / params read / diff / write over several
// addresses: every pack of a bus side by side, one parameter set checked
// and pushed to many packs with a check on each. Exit codes: the shared
// table; over several packs the worst counts (4 cancelled, then 1 a pack
// failed, then 2 a pack's set broke a rule, then 3 differences).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/bank_commands.h"
#include "cli/monitor_output.h"
#include "cli/param_files.h"
#include "cli/progress_bar.h"
#include "core/bank/bank_diff.h"
#include "core/bank/bank_push.h"
#include "core/bank/bank_row.h"
#include "core/bank/bank_scan.h"
#include "core/bank/pack_own_fields.h"
#include "core/monitoring/address_list.h"
#include "core/monitoring/pack_view.h"
#include "core/parameters/parameter_ops.h"
#include "core/text/catalogue.h"
#include "core/text/display_width.h"
#include "core/text/units.h"

namespace mt::cli {
namespace {

using json = nlohmann::ordered_json;

// How bad an exit code is, when several packs each leave one.
int Severity(int code) {
  // Ranks exit codes from worst to least: cancelled, failed, bad input, differences. Done and any
  // other code rank 0, so Worsen only ever moves a code upward. Example: kExitDifferences followed
  // by kExitBadInput becomes kExitBadInput, because 2 > 1.
  switch (code) {
    case kExitCancelled: return 4;
    case kExitFailed: return 3;
    case kExitBadInput: return 2;
    case kExitDifferences: return 1;
    default: return 0;
  }
}
void Worsen(int& code, int next) {
  if (Severity(next) > Severity(code)) code = next;
}

std::string PackHeading(const CliContext& ctx, int address) {
  return ctx.Text("bank.heading.pack", {{"address", std::to_string(address)}});
}

// A cell that reads as a plain number ("53.93", "−1.50" with the minus sign
// the value formatting writes, "-1.50", "123") or holds none ("-").
bool IsNumberCell(std::string_view cell) {
  // A lone dash marks an empty value; it must not stop a column of numbers from being
  // right-aligned.
  if (cell == "-") return true;
  // U+2212 is three bytes in UTF-8, so it is compared and removed by its byte length, not as a
  // single char.
  constexpr std::string_view kMinus = "\u2212";
  if (cell.substr(0, kMinus.size()) == kMinus) cell.remove_prefix(kMinus.size());
  else if (!cell.empty() && cell.front() == '-') cell.remove_prefix(1);
  // After one sign, only digits and dots may remain. A sign with nothing after it, such as "−"
  // alone, is not a number.
  return !cell.empty() && std::all_of(cell.begin(), cell.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// A plain-text table: columns padded to their widest cell, the columns of
// plain numbers (heading and all) right-aligned so that their digits line up.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  // Rows may differ in length, so both vectors grow to the longest row seen. New columns start at
  // width 0 and count as numeric until a cell proves otherwise.
  std::vector<size_t> widths;
  std::vector<bool> numeric;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (widths.size() < row.size()) {
      widths.resize(row.size(), 0);
      numeric.resize(row.size(), true);
    }
    for (size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
      // Row 0 is the heading: it counts for the width but never decides alignment. A column stays
      // numeric only if every later cell reads as a number.
      if (r > 0 && !IsNumberCell(row[c])) numeric[c] = false;
    }
  }
  // With only a heading, or no rows at all, there is no data to judge by, so every column is
  // left-aligned.
  if (rows.size() < 2) numeric.assign(numeric.size(), false);
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      const bool last = c + 1 == row.size();
      // Widths are display columns, not bytes, so wide characters and the three-byte minus sign
      // line up. Numeric cells get their padding on the left, and every column but the last gets
      // two spaces after it. Example: width 5 and cell "1.5" give two spaces, "1.5", then two
      // spaces.
      if (numeric[c]) line += std::string(widths[c] - DisplayWidth(row[c]), ' ') + row[c] + (last ? "" : "  ");
      else line += last ? row[c] : PadToWidth(row[c], widths[c] + 2);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

std::string CellAt(const CliContext& ctx, int mv, int cell) {
  // A cell number of 0 prints "-" in place of a value.
  if (cell == 0) return "-";
  // The reading is in millivolts and is shown in volts: 3312 mV becomes 3.312 before formatting.
  return ctx.Text("cli.bank.cell_at", {{"value", FormatNumber(Quantity::kCellVoltage, mv / 1000.0)},
                                       {"cell", std::to_string(cell)}});
}

std::string Joined(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Protections first, then alarms, in one comma-separated list. When both are empty the column
  // shows "-".
  std::string out;
  for (const auto* list : {&a, &b}) {
    for (const auto& n : *list) out += (out.empty() ? "" : ", ") + n;
  }
  return out.empty() ? "-" : out;
}

// A .fig file a pack's set goes to: DIR/addr-N.fig.
std::string PackFilePath(const std::string& dir, int address) {
  // Example: dir "out" and address 3 give out/addr-3.fig.
  return (std::filesystem::path(dir) / ("addr-" + std::to_string(address) + ".fig")).string();
}

// Reads the parameter sets of `addresses` in turn, a progress bar a pack; a
// pack that fails is named and skipped. `each` sees every pack's result.
struct PackRead {
  int address = 0;
  // Starts as done; ReadPacks overwrites it with the read's own result.
  ParameterResult result{ParameterOutcome::kDone};
  ParameterSet set;
  bool ran = false;  // the port was had (else `result` is the session's failure)
};
// Every address gets its own session on the same link, one after another. A cancel stops the loop
// before the next address, so the returned list can be shorter than `addresses`. The callers treat
// that as a cancel.
std::vector<PackRead> ReadPacks(CliContext& ctx, const LinkSettings& link, const std::vector<int>& addresses) {
  std::vector<PackRead> reads;
  for (const int address : addresses) {
    if (ctx.Cancelled()) break;
    PackRead r;
    r.address = address;
    // The bar is created in the opened hook, so only a pack whose port was taken shows one.
    // Progress reported before that is dropped.
    std::optional<ProgressBar> bar;
    const JobHooks hooks{ctx.Cancel(),
                         [&bar](int position) {
                           // Positions are clamped to kReadLastPosition and scaled to percent.
                           // Example: a position at half of kReadLastPosition shows 50.
                           if (bar) bar->Update(std::min(position, kReadLastPosition) * 100 / kReadLastPosition);
                         },
                         [&] {
                           r.ran = true;
                           bar.emplace(ctx.Text("cli.bank.progress_pack", {{"address", std::to_string(address)}}));
                           bar->Update(0);
                         }};
    r.result = RunParameterRead(SessionFor(BoardJobKind::kParameterRead, link), static_cast<uint8_t>(address),
                                ctx.afe, r.set, hooks);
    if (bar) {
      // Only a completed read fills the bar to 100. A failed one is finished at its last
      // percentage.
      if (r.result.Done()) bar->Update(100);
      bar->Finish();
    }
    reads.push_back(std::move(r));
  }
  return reads;
}

std::string ReadFailureText(const CliContext& ctx, const ParameterResult& result) {
  return ctx.Text("cli.bank.read_failed", {{"reason", ReadOutcomeMessage(result, ctx.lang)}});
}

void PrintPackLine(const CliContext& ctx, int address, const std::string& result) {
  std::printf("%s\n", ctx.Text("cli.bank.pack_line", {{"address", std::to_string(address)}, {"result", result}}).c_str());
  std::fflush(stdout);
}

void RunScan(CliContext& ctx, const std::string& addressText) {
  // By default every bank address is asked; --addresses replaces that list. On a bad list
  // BankAddresses has already printed the message and set exit 2.
  std::vector<int> addresses = AllBankAddresses();
  if (!addressText.empty() && !BankAddresses(ctx, addressText, addresses)) return;
  std::vector<int> found;
  BankResult result;
  std::optional<ProgressBar> bar;
  // The count of addresses asked is taken before the scan. It is the divisor for progress, and
  // std::max with 1 keeps an empty list from dividing by zero.
  const size_t asked = addresses.size();
  const bool ran = ctx.RunEntry<BankOutcome>(
      BoardJobKind::kPolling, result,
      [&](const SessionSettings& session, const JobHooks& hooks) { return RunBankScan(session, addresses, found, hooks); },
      [&](int done) {
        if (bar) bar->Update(static_cast<int>(done * 100 / std::max<size_t>(asked, 1)));
      },
      [&] {
        bar.emplace(ctx.Text("cli.bank.progress_scan"));
        bar->Update(0);
      });
  // The bar is closed before any result or error line is printed. It exists only if the port was
  // taken.
  if (bar) bar->Finish();
  // RunEntry has already printed why the job did not run and set the exit code.
  if (!ran) return;
  if (result.Cancelled()) {
    PrintError(ctx.Text("job.cancelled"));
    ctx.exitCode = kExitCancelled;
    return;
  }
  if (ctx.json) {
    // The JSON lists both the addresses asked and those that answered, even when none did.
    std::printf("%s\n", DumpJson(json{{"asked", addresses}, {"answering", found}}, 2).c_str());
  } else if (found.empty()) {
    PrintError(ctx.Text("cli.bank.scan_none", {{"asked", std::to_string(asked)}}));
  } else {
    std::string list;
    for (int a : found) list += (list.empty() ? "" : ", ") + std::to_string(a);
    std::printf("%s\n", ctx.Text("cli.bank.scan_result", {{"count", std::to_string(found.size())},
                                                          {"asked", std::to_string(asked)},
                                                          {"list", list}})
                            .c_str());
  }
  // Exit 1 when no pack answered, in JSON mode as well as plain text.
  ctx.exitCode = found.empty() ? kExitFailed : kExitDone;
}

}  // namespace

bool BankAddresses(CliContext& ctx, const std::string& text, std::vector<int>& addresses) {
  if (ParseAddressList(text, addresses)) return true;
  PrintError(ctx.Text("cli.bad_address_list", {{"list", text}}));
  ctx.exitCode = kExitBadInput;
  return false;
}

void RunBankStatus(CliContext& ctx, const std::vector<int>& addresses) {
  std::vector<BankReading> readings;
  BankResult result;
  // False means no usable link, a busy port or a port that would not open; RunEntry has printed
  // the message and left the exit code.
  if (!ctx.RunEntry<BankOutcome>(BoardJobKind::kPolling, result,
                                 [&](const SessionSettings& session, const JobHooks& hooks) {
                                   return RunBankRound(session, addresses, readings, hooks);
                                 }))
    return;
  const std::vector<BankRow> rows = MakeBankRows(readings, ctx.lang);
  // A negative index means no row needs attention.
  const int urgent = MostUrgentRow(rows);
  if (ctx.json) {
    // Names in English whatever --lang says: a script reads them.
    const std::vector<BankRow> english = MakeBankRows(readings, kLangEnglish);
    json list = json::array();
    for (const BankRow& r : english) {
      json entry = {{"address", r.address}, {"answered", r.answered}};
      if (!r.answered) {
        // A pack that did not answer gets the failure text in place of readings. Its attention
        // text is added either way.
        entry["error"] = TransactionFailureText(r.failure, kLangEnglish);
      } else {
        entry["record"] = PackRecordJson(r.status);
        entry["units"] = PackUnitsJson(r.status);
        entry["lowestCell"] = {{"cell", r.lowestCell}, {"mV", r.lowestMv}};
        entry["highestCell"] = {{"cell", r.highestCell}, {"mV", r.highestMv}};
        entry["spreadMv"] = r.spreadMv;
        entry["protections"] = r.protections;
        entry["alarms"] = r.alarms;
      }
      entry["attention"] = r.attention;
      list.push_back(entry);
    }
    std::printf("%s\n", DumpJson(list, 2).c_str());
  } else {
    auto heading = [&](const char* key) { return ctx.Text(key); };
    std::vector<std::vector<std::string>> table = {{
        heading("bank.heading.address"),
        HeadingWithUnit(heading("bank.heading.voltage"), Quantity::kPackVoltage),
        HeadingWithUnit(heading("bank.heading.current"), Quantity::kCurrent),
        HeadingWithUnit(heading("bank.heading.soc"), Quantity::kPercent),
        HeadingWithUnit(heading("bank.heading.lowest"), Quantity::kCellVoltage),
        HeadingWithUnit(heading("bank.heading.highest"), Quantity::kCellVoltage),
        HeadingWithUnit(heading("bank.heading.spread"), Quantity::kMillivolts),
        HeadingWithUnit(heading("bank.heading.hottest"), Quantity::kTemperature),
        heading("bank.heading.fets"),
        heading("bank.heading.cycles"),
        heading("bank.heading.hardware"),
        heading("bank.heading.states"),
    }};
    for (const BankRow& r : rows) {
      if (!r.answered) {
        // The columns stay in place; the reason goes where the states go.
        std::vector<std::string> line(table.front().size(), "-");
        line.front() = std::to_string(r.address);
        line.back() = ctx.Text("cli.bank.no_answer", {{"reason", TransactionFailureText(r.failure, ctx.lang)}});
        table.push_back(line);
        continue;
      }
      const PackStatus& s = r.status;
      // The cell order must match the heading row above, column for column.
      table.push_back({std::to_string(r.address), FormatNumber(Quantity::kPackVoltage, PackVolts(s.totalVoltage)),
                       FormatNumber(Quantity::kCurrent, CurrentAmps(s.current)),
                       FormatNumber(Quantity::kPercent, s.rsoc), CellAt(ctx, r.lowestMv, r.lowestCell),
                       CellAt(ctx, r.highestMv, r.highestCell), FormatNumber(Quantity::kMillivolts, r.spreadMv),
                       r.hasProbe ? FormatNumber(Quantity::kTemperature, Celsius(r.hottest)) : "-",
                       FetStateText(s, ctx.lang), std::to_string(s.cycleCount), HardwareDisplayText(s),
                       Joined(r.protections, r.alarms)});
    }
    PrintTable(table);
    // Only the single most urgent pack is named below the table.
    if (urgent >= 0) {
      const BankRow& r = rows[static_cast<size_t>(urgent)];
      std::printf("%s\n", ctx.Text("cli.bank.attention", {{"address", std::to_string(r.address)}, {"reason", r.attention}})
                              .c_str());
    }
  }
  // The readings are printed before this check, so a cancelled round still shows what it collected
  // and then exits 4.
  if (result.Cancelled()) {
    PrintError(ctx.Text("job.cancelled"));
    ctx.exitCode = kExitCancelled;
    return;
  }
  // Every pack must answer for exit 0; one silent pack gives exit 1. An empty list counts as all
  // answered.
  const bool allAnswered = std::all_of(rows.begin(), rows.end(), [](const BankRow& r) { return r.answered; });
  ctx.exitCode = allAnswered ? kExitDone : kExitFailed;
}

void RunBankParamsRead(CliContext& ctx, const std::vector<int>& addresses, const std::string& outDir) {
  // The output folder is checked before the board is touched. The folder must exist, and a file
  // for the first address must be writable there. The other packs' files go to the same folder and
  // are not checked separately.
  if (!outDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(outDir, ec)) {
      PrintError(ctx.Text("cli.bank.output_dir", {{"dir", outDir}, {"reason", ctx.Text("cli.no_folder")}}));
      ctx.exitCode = kExitBadInput;
      return;
    }
    if (!ctx.CheckOutputPath(PackFilePath(outDir, addresses.front()))) {
      ctx.exitCode = kExitBadInput;
      return;
    }
  }
  LinkSettings link;
  // The link is resolved once, and every pack's read shares it.
  if (!ctx.ResolveLinkOrFail(link, kExitBadInput)) return;
  const std::vector<PackRead> reads = ReadPacks(ctx, link, addresses);
  int code = kExitDone;
  json packs = json::array();
  std::vector<BankPackSet> sets;
  for (const PackRead& r : reads) {
    json entry = {{"address", r.address}, {"read", r.result.Done()}};
    std::string line;
    // Cancelled is tested first, so a cancelled read counts as exit 4 and not as a failed read.
    if (r.result.Cancelled()) {
      Worsen(code, kExitCancelled);
      line = ctx.Text("job.cancelled");
    } else if (!r.result.Done()) {
      Worsen(code, kExitFailed);
      line = ReadFailureText(ctx, r.result);
      // The error in the JSON is English for scripts; the printed line uses --lang.
      entry["error"] = ReadOutcomeMessage(r.result, kLangEnglish);
    } else {
      // The set is kept for the table, and its fields still go into the JSON, even when saving its
      // file fails.
      sets.push_back({r.address, r.set});
      line = ctx.Text("cli.bank.read_ok");
      if (!outDir.empty()) {
        const std::string path = PackFilePath(outDir, r.address);
        const FileStatus status = WriteParameterFile(path, r.set);
        if (status == FileStatus::kOk) {
          line = ctx.Text("cli.bank.saved", {{"file", path}});
          entry["file"] = path;
        } else {
          Worsen(code, kExitFailed);
          line = ctx.Text("cli.bank.file_failed", {{"file", path}, {"reason", FileStatusMessage(status, ctx.lang)}});
        }
      }
      // FieldTexts returns one text per register in RegisterMap's order, so texts[i] belongs to
      // map[i].
      json values = json::object();
      const auto texts = FieldTexts(r.set, ctx.afe, kLangEnglish);
      const auto map = RegisterMap();
      for (size_t i = 0; i < map.size(); ++i) values[map[i].fileKey] = texts[i];
      entry["fields"] = values;
    }
    packs.push_back(entry);
    if (!ctx.json) PrintPackLine(ctx, r.address, line);
  }
  if (ctx.json) {
    std::printf("%s\n", DumpJson(packs, 2).c_str());
  } else if (!sets.empty() && outDir.empty()) {
    // Without files: every field side by side.
    std::vector<std::vector<std::string>> table;
    // The first column holds the field keys, and each pack read gets one column. There is one row
    // per register.
    std::vector<std::string> head = {ctx.Text("bank.heading.field")};
    std::vector<std::vector<std::string>> texts;
    for (const auto& p : sets) {
      head.push_back(PackHeading(ctx, p.address));
      texts.push_back(FieldTexts(p.set, ctx.afe, ctx.lang));
    }
    table.push_back(head);
    const auto map = RegisterMap();
    for (size_t i = 0; i < map.size(); ++i) {
      std::vector<std::string> row = {map[i].fileKey};
      for (const auto& t : texts) row.push_back(t[i]);
      table.push_back(row);
    }
    PrintTable(table);
  }
  // Fewer reads than addresses means ReadPacks stopped at a cancel before reaching every pack.
  if (reads.size() < addresses.size()) Worsen(code, kExitCancelled);
  ctx.exitCode = code;
}

void RunBankParamsDiff(CliContext& ctx, const std::vector<int>& addresses, const std::string& file, bool withPackOwn) {
  ParameterSet reference;
  // The reference file is loaded before the link is resolved or any pack is read.
  if (!LoadFile(ctx, file, reference)) return;
  LinkSettings link;
  if (!ctx.ResolveLinkOrFail(link, kExitBadInput)) return;
  const std::vector<PackRead> reads = ReadPacks(ctx, link, addresses);
  int code = kExitDone;
  std::vector<BankPackSet> sets;
  for (const PackRead& r : reads) {
    if (r.result.Done()) {
      sets.push_back({r.address, r.set});
    } else if (r.result.Cancelled()) {
      Worsen(code, kExitCancelled);
    } else {
      Worsen(code, kExitFailed);
      // A pack whose read failed is named on stderr and left out of the comparison. Only packs
      // that were read become columns.
      PrintError(ctx.Text("cli.bank.pack_line", {{"address", std::to_string(r.address)},
                                                 {"result", ReadFailureText(ctx, r.result)}}));
    }
  }
  if (reads.size() < addresses.size()) Worsen(code, kExitCancelled);
  // The flags in row.differs follow the order of `sets`, so index p names the same pack as
  // packTexts[p].
  const BankDiff diff = DiffBank(reference, sets);
  // withPackOwn changes only this count and so the exit code. Every diff row is printed or listed
  // in the JSON either way.
  const int counted = diff.Differences(withPackOwn);
  if (ctx.json) {
    json fields = json::array();
    const auto refTexts = FieldTexts(reference, ctx.afe, kLangEnglish);
    std::vector<std::vector<std::string>> packTexts;
    for (const auto& p : sets) packTexts.push_back(FieldTexts(p.set, ctx.afe, kLangEnglish));
    const auto map = RegisterMap();
    for (const BankDiffRow& row : diff.rows) {
      // The field pointer minus the map's start gives the field's index in RegisterMap, which is
      // also its index in every FieldTexts vector.
      const size_t i = static_cast<size_t>(row.field - map.data());
      json differing = json::array();
      json values = json::object();
      for (size_t p = 0; p < sets.size(); ++p) {
        values[std::to_string(sets[p].address)] = packTexts[p][i];
        if (row.differs[p]) differing.push_back(sets[p].address);
      }
      fields.push_back({{"key", row.field->fileKey}, {"packOwn", row.packOwn}, {"reference", refTexts[i]},
                        {"packs", values}, {"differing", differing}});
    }
    json read = json::array();
    for (const auto& p : sets) read.push_back(p.address);
    std::printf("%s\n", DumpJson(json{{"reference", file}, {"packsRead", read}, {"differences", counted},
                                      {"fields", fields}}, 2)
                            .c_str());
  } else {
    const auto refTexts = FieldTexts(reference, ctx.afe, ctx.lang);
    std::vector<std::vector<std::string>> packTexts;
    for (const auto& p : sets) packTexts.push_back(FieldTexts(p.set, ctx.afe, ctx.lang));
    const auto map = RegisterMap();
    // Builds one table of either the shared rows or the pack-own rows. A result with only its
    // heading row (size 1) is not printed.
    auto table = [&](bool packOwn) {
      std::vector<std::vector<std::string>> t;
      std::vector<std::string> head = {ctx.Text("bank.heading.field"), ctx.Text("bank.heading.reference")};
      for (const auto& p : sets) head.push_back(PackHeading(ctx, p.address));
      t.push_back(head);
      for (const BankDiffRow& row : diff.rows) {
        if (row.packOwn != packOwn) continue;
        const size_t i = static_cast<size_t>(row.field - map.data());
        std::vector<std::string> line = {row.field->fileKey, refTexts[i]};
        // A leading "*" marks a pack's value that differs from the reference.
        for (size_t p = 0; p < sets.size(); ++p) line.push_back((row.differs[p] ? "*" : "") + packTexts[p][i]);
        t.push_back(line);
      }
      return t;
    };
    const auto shared = table(false);
    if (shared.size() > 1) PrintTable(shared);
    const auto own = table(true);
    if (own.size() > 1) {
      std::printf("\n%s\n", ctx.Text("cli.bank.own_fields").c_str());
      PrintTable(own);
    }
    if (counted == 0) std::printf("%s\n", ctx.Text("cli.bank.no_differences").c_str());
    else std::printf("%s\n", ctx.Text("cli.bank.differences", {{"count", std::to_string(counted)}}).c_str());
  }
  // Differences raise the exit code to 3 only when nothing worse has happened.
  if (counted > 0) Worsen(code, kExitDifferences);
  ctx.exitCode = code;
}

void RunBankParamsWrite(CliContext& ctx, const std::vector<int>& addresses, const std::string& file,
                        const std::vector<std::string>& onlyKeys) {
  // Unknown field keys are refused before the file is read or the board is touched.
  if (const auto unknown = UnknownFieldKeys(onlyKeys); !unknown.empty()) {
    std::string list;
    for (const auto& k : unknown) list += (list.empty() ? "" : ", ") + k;
    PrintError(ctx.Text("cli.bank.unknown_keys", {{"keys", list}}));
    ctx.exitCode = kExitBadInput;
    return;
  }
  ParameterSet reference;
  FileReport report;
  if (!LoadFile(ctx, file, reference, &report)) return;
  // With no keys chosen, the set the page's validation collected replaces the file's set, so what
  // goes out is what passed the rules.
  if (onlyKeys.empty()) {
    // The whole set goes out: the file must be complete and pass the page's rules.
    if (!RefuseIncomplete(ctx, file, report, {})) return;
    ParameterPage page(ctx.afe);
    page.ShowParameters(reference);
    ParameterSet collected;
    if (!Validate(ctx, page, collected)) return;
    reference = collected;
  } else {
    // Only the chosen fields go out: those must have loaded.
    FileReport chosen;
    // Only the chosen keys matter here. Any of them that is missing, unreadable or repeated in the
    // file is listed as missing, so RefuseIncomplete refuses. Problems with keys not chosen are
    // ignored.
    for (const auto* list : {&report.missing, &report.unreadable, &report.repeated}) {
      for (const auto& k : *list) {
        if (std::find(onlyKeys.begin(), onlyKeys.end(), k) != onlyKeys.end()) chosen.missing.push_back(k);
      }
    }
    if (!RefuseIncomplete(ctx, file, chosen, {})) return;
  }
  LinkSettings link;
  if (!ctx.ResolveLinkOrFail(link, kExitBadInput)) return;
  BankPushPlan plan;
  plan.reference = reference;
  plan.addresses = addresses;
  plan.onlyKeys = onlyKeys;
  plan.afe = ctx.afe;
  plan.lang = ctx.lang;
  std::optional<ProgressBar> bar;
  // `stage` tells which of a pack's three jobs is running; `last` is the previous position
  // reported. Both are reset when a pack starts.
  int stage = 0, last = 0;
  BankPushCallbacks callbacks;
  callbacks.packStarted = [&](size_t, int address) {
    bar.emplace(ctx.Text("cli.bank.progress_pack", {{"address", std::to_string(address)}}));
    bar->Update(0);
    stage = 0;
    last = 0;
  };
  callbacks.progress = [&](int position) {
    // Read, write, read back: each job starts its positions again.
    if (position < last) stage = std::min(stage + 1, 2);
    last = position;
    if (bar) bar->Update(std::min(99, stage * 33 + std::min(position, kReadLastPosition) * 33 / kReadLastPosition));
  };
  json packs = json::array();
  int code = kExitDone;
  int good = 0;
  callbacks.packDone = [&](size_t, const PackPushResult& r) {
    if (bar) {
      if (r.Succeeded()) bar->Update(100);
      bar->Finish();
      bar.reset();
    }
    // Verified and already-equal packs count as good. A pack stored but not verified gets code 4,
    // like a cancelled pack or one not reached.
    switch (r.outcome) {
      case PushOutcome::kVerified:
      case PushOutcome::kAlreadyEqual: ++good; break;
      case PushOutcome::kDifferences: Worsen(code, kExitDifferences); break;
      case PushOutcome::kRefused: Worsen(code, kExitBadInput); break;
      case PushOutcome::kCancelled:
      case PushOutcome::kNotReached: Worsen(code, kExitCancelled); break;
      case PushOutcome::kStoredNotVerified: Worsen(code, kExitCancelled); break;
      case PushOutcome::kFailed: Worsen(code, kExitFailed); break;
    }
    if (ctx.json) {
      json changed = json::array(), notTaken = json::array();
      for (const auto* f : r.changed) changed.push_back(f->fileKey);
      for (const auto* f : r.notTaken) notTaken.push_back(f->fileKey);
      json entry = {{"address", r.address}, {"result", PushResultText(r, kLangEnglish)}, {"ok", r.Succeeded()},
                    {"changed", changed}, {"notTaken", notTaken}};
      if (r.job.failure.Failed()) entry["failedTransaction"] = TransactionFailureText(r.job.failure, kLangEnglish);
      packs.push_back(entry);
    } else {
      PrintPackLine(ctx, r.address, PushResultText(r, ctx.lang));
    }
  };
  // Packs the push never reached are handed to the same packDone afterwards, so they are counted,
  // printed and put in the JSON like the others. The index argument is not used.
  const auto results = PushToBank(link, plan, ctx.Cancel(), callbacks);
  for (const auto& r : results) {
    if (r.outcome == PushOutcome::kNotReached) {
      callbacks.packDone(0, r);
    }
  }
  if (ctx.json) {
    std::printf("%s\n", DumpJson(json{{"reference", file}, {"packs", packs}}, 2).c_str());
  } else {
    // The total is the number of addresses asked, so packs not reached count against it.
    std::printf("%s\n", ctx.Text("cli.bank.summary", {{"good", std::to_string(good)},
                                                      {"total", std::to_string(addresses.size())}})
                            .c_str());
  }
  ctx.exitCode = code;
}

void RegisterBankCommands(CLI::App& app, CliContext& ctx) {
  auto* bank = app.add_subcommand("bank", "every pack of an RS485 bus: which addresses answer");
  bank->require_subcommand(1);
  // fallthrough lets options that bank does not know pass on to the parent app.
  bank->fallthrough();
  // It is static so the string outlives this function; the callback reads it when the command
  // runs, after parsing.
  static std::string addresses;
  auto* scan = bank->add_subcommand("scan", "ask each address once and list those where a pack answers");
  scan->add_option("--addresses", addresses, "addresses to ask (default 0-15; e.g. 0-7 or 0,2,5-7)");
  scan->fallthrough();
  // The callback runs after CLI11 has parsed the command line, so `addresses` holds whatever
  // --addresses gave.
  scan->callback([&ctx] { RunScan(ctx, addresses); });
}

}  // namespace mt::cli
