/*
 * Builds a CSV export of the trend readings between two times and writes it to a file. The columns
 * are sized once by ShapeOf over just the exported rows, so the title row and every data row have
 * the same fields. Rows with fewer cells or probes, or without ambient, board or alarm values, get
 * empty fields there. Fields go through AddField for quoting, and EndRow drops the trailing comma
 * and ends each line with CRLF.
 */
#include "core/monitoring/trend_csv.h"

#include <ctime>

#include "core/files/whole_file.h"
#include "core/monitoring/trend_series.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"
#include "core/text/printf.h"

namespace mt {
namespace {

// Each field is followed by a comma (the row's last one becomes its line
// end); a field with a comma, a quote or a line end goes in quotes.
void AddField(std::string& row, std::string_view field) {
  // Example: the field 5"x becomes "5""x" with the inner quote doubled and the whole field quoted;
  // plain fields are copied as they are.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += field;
  } else {
    row += '"';
    for (char c : field) {
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  row += ',';
}

void EndRow(std::string& out, std::string& row) {
  // Drops the comma AddField left after the last field; an empty row just gives an empty line.
  if (!row.empty()) row.pop_back();
  out += row;
  out += "\r\n";
}

std::string LocalTime(int64_t ms) {
  // Milliseconds are cut to whole seconds, so 1000 ms and 1999 ms print the same second.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

std::string TrendCsv(const TrendModel& model, int64_t fromMs, int64_t toMs, Language lang) {
  const size_t first = model.LowerBound(fromMs);
  // toMs + 1 makes the end inclusive: readings at 1000, 2000 and 3000 with the window 1000 to 2000
  // give first 0 and last 2, two rows.
  const size_t last = model.LowerBound(toMs + 1);
  const auto [cells, probes, presence] = ShapeOf(model, first, last);
  std::string out = "\xEF\xBB\xBF";
  std::string row;
  AddField(row, Tr("trend.csv.time", lang));
  AddField(row, Tr("trend.csv.pack_voltage", lang));
  AddField(row, Tr("trend.csv.current", lang));
  // Column titles are numbered from 1 while the row loops index from 0.
  for (size_t c = 1; c <= cells; ++c) AddField(row, TrFill("trend.csv.cell", lang, {{"number", c}}));
  if (cells) AddField(row, Tr("trend.csv.spread", lang));
  for (size_t p = 1; p <= probes; ++p) AddField(row, TrFill("trend.csv.probe", lang, {{"number", p}}));
  if (presence & kTrendHasAmbient) AddField(row, Tr("trend.csv.ambient", lang));
  if (presence & kTrendHasPcb) AddField(row, Tr("trend.csv.pcb", lang));
  AddField(row, Tr("trend.csv.soc", lang));
  AddField(row, Tr("trend.csv.fet", lang));
  AddField(row, Tr("trend.csv.protection", lang));
  if (presence & kTrendHasAlarm) AddField(row, Tr("trend.csv.alarm", lang));
  EndRow(out, row);

  for (size_t i = first; i < last; ++i) {
    const TrendRecord& r = model.At(i);
    row.clear();
    AddField(row, LocalTime(r.timeMs));
    AddField(row, Printf("%0.2f", r.packCentiV * 0.01));
    AddField(row, Printf("%0.2f", r.currentCentiA * 0.01));
    // Cells beyond a row's cellCount stay empty; 3312 mV prints as 3.312.
    for (size_t c = 0; c < cells; ++c) AddField(row, c < r.cellCount ? Printf("%0.3f", r.cellMv[c] * 0.001) : "");
    if (cells) {
      const auto spread = TrendValue(r, {TrendSeriesKind::kSpread, 0});
      // The spread comes from TrendValue in whole millivolts.
      AddField(row, spread ? Printf("%d", static_cast<int>(*spread)) : "");
    }
    for (size_t p = 0; p < probes; ++p) AddField(row, p < r.probeCount ? Printf("%0.1f", r.probeDeciC[p] * 0.1) : "");
    if (presence & kTrendHasAmbient)
      AddField(row, (r.presence & kTrendHasAmbient) ? Printf("%0.1f", r.ambientDeciC * 0.1) : "");
    if (presence & kTrendHasPcb) AddField(row, (r.presence & kTrendHasPcb) ? Printf("%0.1f", r.pcbDeciC * 0.1) : "");
    AddField(row, Printf("%d", static_cast<int>(r.soc)));
    // Bit 0 first, then bit 1, so fet 1 gives ON/OFF.
    AddField(row, Printf("%s/%s", (r.fet & 1) ? "ON" : "OFF", (r.fet & 2) ? "ON" : "OFF"));
    // Protection 18 prints as 0x0012.
    AddField(row, Printf("0x%04X", static_cast<unsigned>(r.protection)));
    if (presence & kTrendHasAlarm)
      AddField(row, (r.presence & kTrendHasAlarm) ? Printf("0x%04X", static_cast<unsigned>(r.alarm)) : "");
    EndRow(out, row);
  }
  return out;
}

bool WriteTrendCsv(const std::string& path, const TrendModel& model, int64_t fromMs, int64_t toMs, Language lang) {
  // Only kWritten counts as success; every other result of WriteWholeFile gives false.
  return WriteWholeFile(path, TrendCsv(model, fromMs, toMs, lang)) == WholeFileResult::kWritten;
}

}  // namespace mt
