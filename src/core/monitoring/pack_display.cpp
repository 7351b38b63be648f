/*
 * Assembles the pack page as captioned plain texts. The summary fields come from
 * MakePackSummaryView, and the cell grid is filled from MakeCellRow, ProbeText and
 * OtherColumnTexts. The MOSFET fields and one indicator per status bit are added last. Every
 * caption is looked up twice, in the chosen language and in English, so a caller can show either.
 */
#include "core/monitoring/pack_display.h"

#include "core/text/catalogue.h"
#include "core/text/units.h"

namespace mt {
namespace {

constexpr int kProtectionBits = 16;
constexpr int kAlarmBits = 15;  // bit 15 has no indicator

// The same catalogue key gives both captions, so a caption and its English form always match.
DisplayField Field(const char* key, Language lang, std::string value) {
  return {key, std::string(Tr(key, lang)), std::string(Tr(key, kLangEnglish)), std::move(value)};
}

// One indicator per bit below `bits`, keyed as prefix plus bit number ("protect.3"); for example,
// word 0x0005 lights bits 0 and 2 only.
std::vector<DisplayIndicator> Indicators(const char* prefix, int bits, uint16_t word, Language lang) {
  std::vector<DisplayIndicator> out;
  for (int bit = 0; bit < bits; ++bit) {
    const std::string key = std::string(prefix) + std::to_string(bit);
    out.push_back({bit, std::string(Tr(key, lang)), std::string(Tr(key, kLangEnglish)), ((word >> bit) & 1) != 0});
  }
  return out;
}

}  // namespace

std::string CellListTitle(size_t column, Language lang) {
  struct Title {
    const char* key;
    bool hasUnit;
    Quantity quantity;
  };
  static constexpr Title kTitles[kCellListColumns] = {
      {"pack.column.number", false, Quantity::kCount},
      {"pack.column.voltage", true, Quantity::kCellVoltage},
      {"pack.column.balance", false, Quantity::kCount},
      {"pack.column.temperature", true, Quantity::kTemperature},
      {"pack.column.other", false, Quantity::kCount},
  };
  // An out-of-range column gets an empty heading instead of a read past the table.
  if (column >= kCellListColumns) return {};
  const Title& t = kTitles[column];
  const std::string_view name = Tr(t.key, lang);
  return t.hasUnit ? HeadingWithUnit(name, t.quantity) : std::string(name);
}

PackDisplay BuildPackDisplay(const PackStatus& s, bool readRtc, Language lang) {
  PackDisplay d;
  const size_t cells = ShownCells(s);
  const PackSummaryView v = MakePackSummaryView(s);
  d.fields = {
      Field("pack.voltage", lang, v.totalVoltage),
      Field("pack.current", lang, v.current),
      Field("pack.avg_cell", lang, v.averageCell),
      Field("pack.max_cell", lang, v.highestCell),
      Field("pack.min_cell", lang, v.lowestCell),
      Field("pack.diff", lang, v.difference),
      Field("pack.cycles", lang, std::to_string(v.cycles)),
      Field("pack.fcc", lang, v.nominalCapacity),
      Field("pack.remain", lang, v.remainingCapacity),
      Field("pack.version", lang, v.softwareVersion),
      Field("pack.date", lang, v.productionDate),
      Field("pack.hardware", lang, v.hardwareInfo),
  };
  for (size_t c = 0; c < kCellListColumns; ++c) {
    d.columnTitles[c] = CellListTitle(c, lang);
    d.englishColumnTitles[c] = CellListTitle(c, kLangEnglish);
  }

  // The grid has max(cells, 10) rows: 16 cells give 16 rows, while 4 cells give 10 rows whose rows
  // 4 to 9 have empty cell columns.
  d.rows.resize(cells > kCellListMinRows ? cells : kCellListMinRows);
  for (size_t i = 0; i < cells; ++i) {
    const CellRowView row = MakeCellRow(s, i, lang);
    d.rows[i][0] = row.number;
    d.rows[i][1] = row.voltage;
    d.rows[i][2] = row.balance;
  }
  // Probes are capped at 8, which is below the 10-row minimum, so column 3 always fits whatever
  // the cell count.
  for (size_t i = 0; i < s.ntcCount && i < kMaxProbes; ++i) d.rows[i][3] = ProbeText(s.ntcTemperature[i]);
  const auto other = OtherColumnTexts(s, readRtc, lang);
  // Since there are always at least 10 rows, all ten other-column texts are placed.
  for (size_t r = 0; r < kOtherColumnRows && r < d.rows.size(); ++r) d.rows[r][4] = other[r];

  d.rsoc = s.rsoc;
  // rsoc is unsigned, so only values above 100 fail this test.
  d.rsocInRange = s.rsoc <= 100;
  auto fet = [lang](bool on) { return std::string(Tr(on ? "pack.fet.on" : "pack.fet.off", lang)); };
  // Bit 0 of fetStatus is the charge MOSFET and bit 1 the discharge one; the masked value converts
  // to bool.
  d.chargeFet = Field("pack.chg_fet", lang, fet(s.fetStatus & 0x01));
  d.dischargeFet = Field("pack.dsg_fet", lang, fet(s.fetStatus & 0x02));
  d.protection = Indicators("protect.", kProtectionBits, s.protectionStatus, lang);
  d.alarm = Indicators("alarm.", kAlarmBits, s.alarmStatus, lang);
  return d;
}

}  // namespace mt
