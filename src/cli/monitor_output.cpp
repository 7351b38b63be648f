/*
 * Renders one poll's records for bmsctl monitor as JSON and as text. The *Json functions build
 * ordered JSON from a single pack's status, from the legacy list of packs, and from the parallel
 * bank summary. The single-pack status comes raw, converted to units, or as the display page shows
 * it, with fixed English keys taken from the tables below. PackPageText lays the display page out
 * in aligned columns, the Compact* functions give one line per pack, and DumpJson serializes
 * without throwing on bad UTF-8.
 */
#include "cli/monitor_output.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "core/comm/byte_order.h"
#include "core/comm/temperature.h"
#include "core/text/display_width.h"
#include "core/text/printf.h"
#include "core/text/units.h"

namespace mt::cli {
namespace {

using json = nlohmann::ordered_json;

// Copies at most count values and never reads past the array, so an oversized count is clipped to
// the array's size.
template <typename Array>
json Cut(const Array& values, size_t count) {
  json out = json::array();
  for (size_t i = 0; i < count && i < values.size(); ++i) out.push_back(values[i]);
  return out;
}

// Joins two 16-bit words through LongOf and reinterprets the bits as signed, so a negative 32-bit
// current comes out negative.
int32_t Signed32(uint16_t high, uint16_t low) { return static_cast<int32_t>(LongOf(high, low)); }

// Text width as DisplayWidth counts it, used instead of byte length wherever text is aligned.
size_t Columns(const std::string& text) { return DisplayWidth(text); }

// Pads text to the given width; text already that wide or wider still gets one space, so adjacent
// columns never touch.
std::string Pad(const std::string& text, size_t width) {
  const size_t w = Columns(text);
  return w >= width ? text + " " : text + std::string(width - w, ' ');
}

// Word names of the parallel-mode header (single words; the cells and the
// 32-bit current are handled apart).
struct WordName {
  size_t word;
  const char* name;
};
// Positions in the parallel header: word 2 is the cell count, words 4 onward are cell voltages,
// and words 23-24 (the current) are joined separately.
constexpr WordName kParallelHeaderNames[] = {
    {0, "chargeVoltage"},       {1, "softwareVersion"},    {2, "cellCount"},   {3, "packCount"},
    {20, "highestCell"},        {21, "lowestCell"},        {22, "totalVoltage"}, {25, "highestTemperature"},
    {26, "lowestTemperature"},  {27, "soc"},               {28, "soh"},        {29, "cycleCount"},
    {30, "presenceMask"},       {31, "protectionStatus"},
};
// Positions in each pack's words: word 0 is the cell count, words 1-16 are cell voltages, and
// words 20-21 are the 32-bit current.
constexpr WordName kParallelPackNames[] = {
    {0, "cellCount"},          {17, "highestCell"},       {18, "lowestCell"},      {19, "totalVoltage"},
    {22, "highestTemperature"}, {23, "lowestTemperature"}, {24, "fullCapacity"},    {25, "remainingCapacity"},
    {26, "cycleCount"},        {27, "rsoc"},              {28, "soh"},             {29, "protectionStatus"},
    {30, "temperatureStatus"}, {31, "fetStatus"},         {32, "alarmStatus"},
};

// The display's JSON keys: plain English names, fixed whatever the page's
// captions say (scripts key on them).
struct DisplayName {
  const char* captionKey;
  const char* jsonKey;
};
// Caption keys not listed here go to JSON under their own key (see DisplayKey).
constexpr DisplayName kFieldKeys[] = {
    {"pack.voltage", "voltage"},          {"pack.current", "current"},
    {"pack.avg_cell", "averageCell"},     {"pack.max_cell", "highestCell"},
    {"pack.min_cell", "lowestCell"},      {"pack.diff", "cellDifference_mV"},
    {"pack.cycles", "cycles"},            {"pack.fcc", "nominalCapacity_mAh"},
    {"pack.remain", "remainingCapacity_mAh"}, {"pack.version", "softwareVersion"},
    {"pack.date", "productionDate"},      {"pack.hardware", "hardwareInfo"},
};
const char* DisplayKey(const char* captionKey) {
  for (const auto& n : kFieldKeys) {
    if (std::string_view(n.captionKey) == captionKey) return n.jsonKey;
  }
  return captionKey;
}
// One key per cell list column, in the same order as each row's texts.
constexpr const char* kCellColumnKeys[kCellListColumns] = {"number", "voltage", "balance", "probe", "other"};
// Indexed by protection bit number, 0 to 15.
constexpr const char* kProtectionKeys[16] = {
    "cellOvervoltage",          "cellUndervoltage",          "packOvervoltage",       "packUndervoltage",
    "chargeOvertemperature",    "chargeUndertemperature",    "dischargeOvertemperature", "dischargeUndertemperature",
    "chargeOvercurrent",        "dischargeOvercurrent",      "shortCircuit",          "afeError",
    "softwareLock",             "ambientOvertemperature",    "ambientUndertemperature", "pcbOvertemperature",
};
// Indexed by alarm bit number, 0 to 14.
constexpr const char* kAlarmKeys[15] = {
    "cellLowVoltage",         "cellHighVoltage",         "packLowVoltage",          "packHighVoltage",
    "chargeOvercurrent",      "dischargeOvercurrent",    "chargeHighTemperature",   "chargeLowTemperature",
    "dischargeHighTemperature", "dischargeLowTemperature", "ambientHighTemperature", "ambientLowTemperature",
    "pcbHighTemperature",     "cellDifference",          "lowSoc",
};

// Tenths as a decimal number (-21 -> -2.1), without binary rounding noise.
double Tenths(int tenths) { return tenths / 10.0; }

}  // namespace

// Converts to units. Cells go from mV to V and probes from tenths of a degree to °C. The low 16
// bits of the total voltage and the current are in hundredths, so totalVoltage 5234 gives 52.34 V.
// Capacities go through CapacityMah to Ah.
json PackUnitsJson(const PackStatus& s) {
  json cells = json::array(), probes = json::array();
  // Lists only the cells ShownCells counts and the probes ntcCount counts, never more than each
  // array holds.
  for (size_t i = 0; i < ShownCells(s) && i < s.cellVoltage.size(); ++i) cells.push_back(s.cellVoltage[i] / 1000.0);
  for (size_t i = 0; i < s.ntcCount && i < s.ntcTemperature.size(); ++i) {
    probes.push_back(Tenths(DeciCelsius(s.ntcTemperature[i])));
  }
  return {
      {"cellVoltage_V", std::move(cells)},
      {"ntcTemperature_C", std::move(probes)},
      {"totalVoltage_V", (s.totalVoltage & 0xFFFF) / 100.0},
      {"current_A", SignedCurrent(s.current) / 100.0},
      {"remainingCapacity_Ah", CapacityMah(s.remainingCapacity) / 1000.0},
      {"nominalCapacity_Ah", CapacityMah(s.nominalCapacity) / 1000.0},
      {"rsoc_percent", s.rsoc},
      {"ambientTemperature_C", Tenths(DeciCelsius(s.ambientTemperature))},
      {"pcbTemperature_C", Tenths(DeciCelsius(s.pcbTemperature))},
  };
}

// The record's values unconverted, with the cell, probe, hardware and clock arrays each cut to the
// length the record gives.
json PackRecordJson(const PackStatus& s) {
  return {
      {"cellVoltage", Cut(s.cellVoltage, ShownCells(s))},
      {"ntcTemperature", Cut(s.ntcTemperature, s.ntcCount)},
      {"cellCount", s.cellCount},
      {"ntcCount", s.ntcCount},
      {"totalVoltage", s.totalVoltage},
      {"current", s.current},
      {"remainingCapacity", s.remainingCapacity},
      {"nominalCapacity", s.nominalCapacity},
      {"rsoc", s.rsoc},
      {"cycleCount", s.cycleCount},
      {"softwareVersion", s.softwareVersion},
      {"productionDate", s.productionDate},
      {"protectionStatus", s.protectionStatus},
      {"alarmStatus", s.alarmStatus},
      {"ambientTemperature", s.ambientTemperature},
      {"pcbTemperature", s.pcbTemperature},
      {"balanceStatus", s.balanceStatus},
      {"fetStatus", s.fetStatus},
      {"hardwareVersion", Cut(s.hardwareVersion, s.hardwareVersionLength)},
      {"clock", Cut(s.clock, s.clockLength)},
  };
}

// The page as displayed: every value is the display's own text, keyed by fixed English names that
// do not change with the message language.
json PackDisplayJson(const PackDisplay& d) {
  json out = json::object();
  for (const auto& f : d.fields) out[DisplayKey(f.key)] = f.value;
  out["chargeFet"] = d.chargeFet.value;
  out["dischargeFet"] = d.dischargeFet.value;
  out["rsoc"] = d.rsoc;
  json rows = json::array();
  for (const auto& row : d.rows) {
    json r = json::object();
    for (size_t c = 0; c < kCellListColumns; ++c) r[kCellColumnKeys[c]] = row[c];
    rows.push_back(std::move(r));
  }
  out["cells"] = std::move(rows);
  json protection = json::object(), alarm = json::object();
  // Each indicator's bit number picks its key, and lit says whether that flag is set.
  for (const auto& i : d.protection) protection[kProtectionKeys[static_cast<size_t>(i.bit)]] = i.lit;
  for (const auto& i : d.alarm) alarm[kAlarmKeys[static_cast<size_t>(i.bit)]] = i.lit;
  out["protection"] = std::move(protection);
  out["alarm"] = std::move(alarm);
  return out;
}

json LegacyJson(const LegacyPackList& list) {
  json packs = json::array();
  // Both the reported count and kMaxLegacyEntries bound the loop, so a count beyond the array is
  // clipped.
  for (int j = 0; j < list.count && j < static_cast<int>(kMaxLegacyEntries); ++j) {
    const LegacyPackEntry& e = list.entries[static_cast<size_t>(j)];
    packs.push_back({
        {"packNumber", e.PackNumber()},
        {"fetState", e.FetState()},
        {"chargeFetOn", e.ChargeFetOn()},
        {"dischargeFetOn", e.DischargeFetOn()},
        {"soc", e.Soc()},
        {"packVoltage", e.PackVoltage()},
        {"current", e.Current()},
        {"fullCapacity", e.FullCapacity()},
        {"remainingCapacity", e.RemainingCapacity()},
        {"cycleCount", e.CycleCount()},
        {"protection", e.Protection()},
        {"alarm", e.Alarm()},
        {"ambientTemperature", e.AmbientTemperature()},
        {"pcbTemperature", e.PcbTemperature()},
        {"highestProbe", e.HighestProbe()},
        {"lowestProbe", e.LowestProbe()},
        {"highestCell", e.HighestCell()},
        {"lowestCell", e.LowestCell()},
        {"balance", e.Balance()},
    });
  }
  return packs;
}

json ParallelJson(const ParallelSummary& summary) {
  const auto& h = summary.header;
  json bank = json::object();
  // Each listed header word goes out unchanged under its name.
  for (const auto& w : kParallelHeaderNames) bank[w.name] = h[w.word];
  // Cell voltages start at h[4]; h[2] gives how many, capped at 16, so h[2] = 13 takes h[4]
  // through h[16].
  bank["cellVoltage"] = json(std::vector<uint16_t>(h.begin() + 4, h.begin() + 4 + std::min<uint16_t>(h[2], 16)));
  // The bank current is the signed 32-bit value of words 23 and 24.
  bank["current"] = Signed32(h[23], h[24]);
  json packs = json::array();
  for (size_t p = 0; p < kParallelPacks; ++p) {
    // Only packs whose bit is set in the presence mask are listed; bit 0 is numbered pack 1.
    if (!((summary.PresenceMask() >> p) & 1)) continue;
    const auto& w = summary.packs[p];
    json pack = {{"pack", p + 1}};
    for (const auto& n : kParallelPackNames) pack[n.name] = w[n.word];
    // w[0] gives the cell count, capped at 16, and cells start at w[1].
    pack["cellVoltage"] = json(std::vector<uint16_t>(w.begin() + 1, w.begin() + 1 + std::min<uint16_t>(w[0], 16)));
    pack["current"] = Signed32(w[20], w[21]);
    packs.push_back(std::move(pack));
  }
  return {{"bank", bank}, {"packs", packs}};
}

std::string PackPageText(const PackDisplay& d) {
  std::string out;
  size_t captionWidth = 0;
  // The caption column is as wide as the widest caption, plus one space before the value.
  for (const auto& f : d.fields) captionWidth = std::max(captionWidth, Columns(f.caption));
  for (const DisplayField& f : d.fields) out += Pad(f.caption, captionWidth + 1) + f.value + "\n";
  out += Pad("RSOC", captionWidth + 1) + PercentText(d.rsoc) + "\n";
  out += d.chargeFet.caption + " " + d.chargeFet.value + "   " + d.dischargeFet.caption + " " + d.dischargeFet.value +
         "\n\n";
  // Each column as wide as its heading or its widest text; the number
  // columns (cell number, voltage, temperature) right-aligned.
  constexpr bool kNumber[kCellListColumns] = {true, true, false, true, false};
  size_t widths[kCellListColumns] = {};
  for (size_t c = 0; c < kCellListColumns; ++c) {
    widths[c] = Columns(d.columnTitles[c]);
    for (const auto& row : d.rows) widths[c] = std::max(widths[c], Columns(row[c]));
  }
  auto cell = [&](const std::string& text, size_t c) {
    // gap is the padding up to the column width. Numbers get it in front, text behind, and two
    // spaces separate columns.
    const size_t gap = widths[c] - std::min(widths[c], Columns(text));
    return kNumber[c] ? std::string(gap, ' ') + text + "  " : text + std::string(gap + 2, ' ');
  };
  // Builds one row from a per-column text getter and drops trailing spaces, so a short last column
  // leaves no padding.
  auto line = [&](auto textOf) {
    std::string text;
    for (size_t c = 0; c < kCellListColumns; ++c) text += cell(textOf(c), c);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  out += line([&](size_t c) { return d.columnTitles[c]; });
  for (const auto& row : d.rows) out += line([&](size_t c) { return row[c]; });
  // Lit protection and alarm flags follow the table, one "[!]" line each, with a blank line before
  // the first; nothing is added when none is lit.
  bool any = false;
  for (const auto* group : {&d.protection, &d.alarm}) {
    for (const auto& i : *group) {
      if (!i.lit) continue;
      if (!any) out += "\n";
      any = true;
      out += "[!] " + i.caption + "\n";
    }
  }
  return out;
}

// "3.301..3.304 V": a range of cell voltages, the unit once.
static std::string CellRange(uint16_t lowMv, uint16_t highMv) {
  return FormatNumber(Quantity::kCellVoltage, CellVolts(lowMv)) + ".." + CellVoltageText(highMv);
}

static std::string TemperatureRange(uint16_t low, uint16_t high) {
  return FormatNumber(Quantity::kTemperature, Celsius(low)) + ".." + TemperatureText(high);
}

// One line per pack: voltage, current, SOC, cell count, cell range and spread, probe temperatures,
// then the FET, protection, alarm and balance flags in hex.
std::string CompactPackLine(const PackStatus& s) {
  const size_t n = ShownCells(s);
  uint16_t hi = 0, lo = 0;
  // Highest and lowest over the shown cells. With no cells both stay 0, so the spread is 0.
  for (size_t i = 0; i < n; ++i) {
    if (i == 0 || s.cellVoltage[i] > hi) hi = s.cellVoltage[i];
    if (i == 0 || s.cellVoltage[i] < lo) lo = s.cellVoltage[i];
  }
  std::string line = PackVoltageText(s.totalVoltage & 0xFFFF) + " " + CurrentText(SignedCurrent(s.current)) + " SOC " +
                     PercentText(s.rsoc) + " " + std::to_string(n) + "S " + CellRange(lo, hi) + " diff " +
                     MillivoltText(hi - lo);
  if (s.ntcCount) {
    line += " T ";
    // Probe temperatures are joined by "/", capped at kMaxProbes, with the unit written once after
    // them.
    for (size_t i = 0; i < s.ntcCount && i < kMaxProbes; ++i) {
      line += (i ? "/" : "") + FormatNumber(Quantity::kTemperature, Celsius(s.ntcTemperature[i]));
    }
    line += " " + std::string(UnitSymbol(Quantity::kTemperature));
  }
  // FET bit 0 shows as C and bit 1 as D, each "-" when clear.
  line += Printf(" FET %s%s prot 0x%04X alarm 0x%04X bal 0x%08X", (s.fetStatus & 1) ? "C" : "-",
                 (s.fetStatus & 2) ? "D" : "-", s.protectionStatus, s.alarmStatus,
                 static_cast<unsigned>(s.balanceStatus));
  return line;
}

std::vector<std::string> CompactLegacyLines(const LegacyPackList& list) {
  std::vector<std::string> lines;
  for (int j = 0; j < list.count && j < static_cast<int>(kMaxLegacyEntries); ++j) {
    const LegacyPackEntry& e = list.entries[static_cast<size_t>(j)];
    lines.push_back("pack " + std::to_string(e.PackNumber()) + " " + PackVoltageText(e.PackVoltage() & 0xFFFF) + " " +
                    CurrentText(SignedCurrent(e.Current())) + " SOC " + PercentText(e.Soc()) + " " +
                    CellRange(e.LowestCell(), e.HighestCell()) + " T " +
                    TemperatureRange(e.LowestProbe(), e.HighestProbe()) +
                    Printf(" FET %s%s prot 0x%04X alarm 0x%04X bal 0x%04X", e.ChargeFetOn() ? "C" : "-",
                           e.DischargeFetOn() ? "D" : "-", e.Protection(), e.Alarm(), e.Balance()));
  }
  // An empty list gives the single line "no packs" rather than no output.
  if (lines.empty()) lines.push_back("no packs");
  return lines;
}

std::vector<std::string> CompactParallelLines(const ParallelSummary& summary) {
  const auto& h = summary.header;
  std::vector<std::string> lines;
  // Bank line: voltage h[22], current h[23..24], SOC h[27], SOH h[28], cell count h[2], cell range
  // from lowest h[21] to highest h[20], temperatures h[26]..h[25], then the presence mask and
  // protection in hex.
  lines.push_back("bank " + PackVoltageText(h[22]) + " " + CurrentText(Signed32(h[23], h[24])) + " SOC " +
                  PercentText(h[27]) + " SOH " + PercentText(h[28]) + " " + std::to_string(h[2]) + "S " +
                  CellRange(h[21], h[20]) + " T " + TemperatureRange(h[26], h[25]) +
                  Printf(" packs 0x%04X prot 0x%04X", h[30], h[31]));
  for (size_t p = 0; p < kParallelPacks; ++p) {
    if (!((summary.PresenceMask() >> p) & 1)) continue;
    const auto& w = summary.packs[p];
    // Pack line: voltage w[19], current w[20..21], SOC w[27], cell count w[0], cell range
    // w[18]..w[17], then the protection, FET and alarm words in hex.
    lines.push_back("pack " + std::to_string(p + 1) + " " + PackVoltageText(w[19]) + " " +
                    CurrentText(Signed32(w[20], w[21])) + " SOC " + PercentText(w[27]) + " " + std::to_string(w[0]) +
                    "S " + CellRange(w[18], w[17]) +
                    Printf(" prot 0x%04X fet 0x%04X alarm 0x%04X", w[29], w[31], w[32]));
  }
  return lines;
}

std::string DumpJson(const json& value, int indent) {
  // Invalid UTF-8 in a string is replaced with U+FFFD instead of making dump throw; a negative
  // indent writes everything on one line.
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace mt::cli
