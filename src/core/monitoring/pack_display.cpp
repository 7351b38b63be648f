#include "core/monitoring/pack_display.h"

#include "core/text/catalogue.h"

namespace mt {
namespace {

constexpr int kProtectionBits = 16;
constexpr int kAlarmBits = 15;  // bit 15 has no indicator

DisplayField Field(const char* key, Language lang, std::string value) {
  return {key, std::string(Tr(key, lang)), std::string(Tr(key, kLangEnglish)), std::move(value)};
}

std::vector<DisplayIndicator> Indicators(const char* prefix, int bits, uint16_t word, Language lang) {
  std::vector<DisplayIndicator> out;
  for (int bit = 0; bit < bits; ++bit) {
    const std::string key = std::string(prefix) + std::to_string(bit);
    out.push_back({bit, std::string(Tr(key, lang)), std::string(Tr(key, kLangEnglish)), ((word >> bit) & 1) != 0});
  }
  return out;
}

}  // namespace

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
      Field("pack.diff", lang, std::to_string(v.differenceMv)),
      Field("pack.cycles", lang, std::to_string(v.cycles)),
      Field("pack.fcc", lang, std::to_string(v.nominalMah)),
      Field("pack.remain", lang, std::to_string(v.remainingMah)),
      Field("pack.version", lang, v.softwareVersion),
      Field("pack.date", lang, v.productionDate),
      Field("pack.hardware", lang, v.hardwareInfo),
  };
  for (size_t c = 0; c < kCellListColumns; ++c) {
    const std::string key = "pack.col." + std::to_string(c);
    d.columnTitles[c] = std::string(Tr(key, lang));
    d.englishColumnTitles[c] = std::string(Tr(key, kLangEnglish));
  }

  d.rows.resize(cells > kCellListMinRows ? cells : kCellListMinRows);
  for (size_t i = 0; i < cells; ++i) {
    const CellRowView row = MakeCellRow(s, i);
    d.rows[i][0] = row.number;
    d.rows[i][1] = row.voltage;
    d.rows[i][2] = row.balance;
  }
  for (size_t i = 0; i < s.ntcCount && i < kMaxProbes; ++i) d.rows[i][3] = ProbeText(s.ntcTemperature[i]);
  const auto other = OtherColumnTexts(s, readRtc);
  for (size_t r = 0; r < kOtherColumnRows && r < d.rows.size(); ++r) d.rows[r][4] = other[r];

  d.rsoc = s.rsoc;
  d.rsocInRange = s.rsoc <= 100;
  d.chargeFet = Field("pack.chg_fet", lang, (s.fetStatus & 0x01) ? "ON" : "OFF");
  d.dischargeFet = Field("pack.dsg_fet", lang, (s.fetStatus & 0x02) ? "ON" : "OFF");
  d.protection = Indicators("protect.", kProtectionBits, s.protectionStatus, lang);
  d.alarm = Indicators("alarm.", kAlarmBits, s.alarmStatus, lang);
  return d;
}

}  // namespace mt
