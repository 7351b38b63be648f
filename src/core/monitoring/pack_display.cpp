#include "core/monitoring/pack_display.h"

#include <cstdio>

#include "core/comm/frame.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

constexpr int kProtectionBits = 16;
constexpr int kAlarmBits = 15;  // bit 15 has no indicator

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

DisplayField Field(const char* key, int lang, std::string value) {
  return {key, std::string(Tr(key, lang)), std::string(Tr(key, kLangEnglish)), std::move(value)};
}

std::vector<DisplayIndicator> Indicators(const char* prefix, int bits, uint16_t word, int lang) {
  std::vector<DisplayIndicator> out;
  for (int bit = 0; bit < bits; ++bit) {
    const std::string key = std::string(prefix) + std::to_string(bit);
    out.push_back({bit, std::string(Tr(key, lang)), std::string(Tr(key, kLangEnglish)), ((word >> bit) & 1) != 0});
  }
  return out;
}

void AppendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

std::string HardwareDisplayText(const PackStatus& s) {
  std::string text;
  const size_t n = s.hardwareVersionLength < kMaxHardwareText ? s.hardwareVersionLength : kMaxHardwareText;
  for (size_t i = 0; i < n; ++i) {
    const unsigned b = s.hardwareVersion[i];
    if (b == 0) break;
    if (b < 0x20 || b == 0x7F) {
      text.push_back('?');
    } else {
      AppendUtf8(text, b);
    }
  }
  return text;
}

PackDisplay BuildPackDisplay(const PackStatus& s, bool readRtc, int lang) {
  PackDisplay d;
  const size_t cells = ShownCells(s);
  // Highest and lowest start at cell 1's reading, as the page does.
  uint16_t highest = s.cellVoltage[0], lowest = s.cellVoltage[0];
  for (size_t i = 0; i < cells; ++i) {
    if (s.cellVoltage[i] > highest) highest = s.cellVoltage[i];
    if (s.cellVoltage[i] < lowest) lowest = s.cellVoltage[i];
  }
  const PackedDate date = UnpackDate(s.productionDate);
  d.fields = {
      Field("pack.voltage", lang, Format("%0.2f", PackVolts(s.totalVoltage))),
      Field("pack.current", lang, Format("%0.2f", CurrentAmps(s.current))),
      Field("pack.avg_cell", lang, Format("%0.3f", AverageCellMv(s) * 0.001)),
      Field("pack.max_cell", lang, Format("%0.3f", CellVolts(highest))),
      Field("pack.min_cell", lang, Format("%0.3f", CellVolts(lowest))),
      Field("pack.diff", lang, std::to_string(static_cast<int>(highest) - static_cast<int>(lowest))),
      Field("pack.cycles", lang, std::to_string(s.cycleCount & 0xFFFF)),
      Field("pack.fcc", lang, std::to_string(CapacityMah(s.nominalCapacity))),
      Field("pack.remain", lang, std::to_string(CapacityMah(s.remainingCapacity))),
      Field("pack.version", lang, Format("%02X", static_cast<unsigned>(s.softwareVersion & 0xFF))),
      Field("pack.date", lang, Format("%d-%02d-%02d", date.year, date.month, date.day)),
      Field("pack.hardware", lang, HardwareDisplayText(s)),
  };
  for (size_t c = 0; c < kCellListColumns; ++c) {
    const std::string key = "pack.col." + std::to_string(c);
    d.columnTitles[c] = std::string(Tr(key, lang));
    d.englishColumnTitles[c] = std::string(Tr(key, kLangEnglish));
  }

  d.rows.resize(cells > kCellListMinRows ? cells : kCellListMinRows);
  for (size_t i = 0; i < cells; ++i) {
    d.rows[i][0] = std::to_string(i + 1);
    d.rows[i][1] = Format("%0.3f", CellVolts(s.cellVoltage[i]));
    d.rows[i][2] = ((s.balanceStatus >> i) & 1) ? "ON" : "";
  }
  for (size_t i = 0; i < s.ntcCount && i < kMaxProbes; ++i) {
    d.rows[i][3] = Format("%0.1f", Celsius(s.ntcTemperature[i]));
  }
  auto& other = d.rows;
  other[0][4] = "Air";
  other[1][4] = Format("%0.1f", Celsius(s.ambientTemperature)) + "°";
  other[2][4] = "PCB";
  other[3][4] = Format("%0.1f", Celsius(s.pcbTemperature)) + "°";
  if (readRtc) {
    // The clock bytes are BCD: printed in hexadecimal they read as decimal.
    const auto& c = s.clock;
    other[4][4] = "时间";
    other[5][4] = Format("20%02hx-%02hx-%02hx", static_cast<unsigned short>(c[5]), static_cast<unsigned short>(c[4]),
                         static_cast<unsigned short>(c[3]));
    other[6][4] = Format("%02hx:%02hx:%02hx", static_cast<unsigned short>(c[2] & 0x3F),
                         static_cast<unsigned short>(c[1]), static_cast<unsigned short>(c[0]));
  }

  d.rsoc = s.rsoc;
  d.rsocInRange = s.rsoc <= 100;
  d.chargeFet = Field("pack.chg_fet", lang, (s.fetStatus & 0x01) ? "ON" : "OFF");
  d.dischargeFet = Field("pack.dsg_fet", lang, (s.fetStatus & 0x02) ? "ON" : "OFF");
  d.protection = Indicators("protect.", kProtectionBits, s.protectionStatus, lang);
  d.alarm = Indicators("alarm.", kAlarmBits, s.alarmStatus, lang);
  return d;
}

bool BoardClockNeedsSetting(const PackStatus& s, const std::tm& localNow) {
  if (s.clockLength < kClockBytes) return true;
  const int day = FromBcd(s.clock[3]);
  const int month = FromBcd(s.clock[4]);
  const int year = FromBcd(s.clock[5]) + 2000;
  return day != localNow.tm_mday || month != localNow.tm_mon + 1 || year != localNow.tm_year + 1900;
}

}  // namespace mt
