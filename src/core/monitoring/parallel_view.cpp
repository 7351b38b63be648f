#include "core/monitoring/parallel_view.h"

#include "core/text/catalogue.h"
#include "core/text/printf.h"

#include <cstdio>
#include <cstdlib>

namespace mt {
namespace {


// A signed 32-bit current from its high and low words, in 10 mA: the
// magnitude with a leading minus while negative.
std::string CurrentText(uint16_t high, uint16_t low, const char* unitSuffix) {
  const auto raw = static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | low);
  const long long magnitude = std::llabs(static_cast<long long>(raw));
  return (raw < 0 ? "-" : "") + Printf("%0.2f", static_cast<double>(magnitude) * 0.01) + unitSuffix;
}

std::string Temperature(uint16_t raw, const char* suffix) {
  return Printf("%0.1f", (static_cast<int>(raw) - 2731) * 0.1) + suffix;
}

}  // namespace

ParallelView MakeParallelView(const ParallelSummary& s) {
  const auto& h = s.header;
  ParallelView v;
  v.chargeVoltage = Printf("%0.2fV", h[0] * 0.01);
  v.softwareVersion = Printf("%0.2f", h[1] * 0.01);
  const size_t bankCells = h[2] < 16 ? h[2] : 16;
  for (size_t i = 0; i < bankCells; ++i) v.bankCells[i] = Printf("%0.3f V", h[4 + i] * 0.001);

  v.totals1 = {Printf("%0.3f V", h[20] * 0.001),
               Printf("%0.3f V", h[21] * 0.001),
               Temperature(h[25], " C"),
               Temperature(h[26], " C"),
               Printf("%0.2f V", h[22] * 0.01),
               CurrentText(h[23], h[24], " A"),
               Printf("%d", h[27]) + " %",
               Printf("%d", h[28]) + " %"};
  v.totals2 = {Printf("%d", h[29]), Printf("%d", h[2]), Printf("%d", h[3]), Printf("0x%04x", h[30]),
               Printf("0x%04x", h[31])};
  for (size_t b = 0; b < 8; ++b) v.protectionFlags[b] = (h[31] >> b) & 1;
  v.declaredPacks = h[3];

  for (size_t p = 0; p < kParallelPacks; ++p) {
    if (!((h[30] >> p) & 1)) continue;
    v.online[p] = true;
    const auto& w = s.packs[p];
    ParallelPackRow row;
    row.packNumber = static_cast<int>(p + 1);
    auto& c = row.columns;
    c[1] = Printf("%d", w[0]);
    c[2] = Printf("%0.3f", w[17] * 0.001);
    c[3] = Printf("%0.3f", w[18] * 0.001);
    c[4] = Printf("%0.2f", w[19] * 0.01);
    c[5] = CurrentText(w[20], w[21], "A");
    c[6] = Temperature(w[22], "C");
    c[7] = Temperature(w[23], "C");
    c[8] = Printf("%0.2fAh", w[24] * 0.01);
    c[9] = Printf("%0.2fAh", w[25] * 0.01);
    c[10] = Printf("%d", w[26]);
    c[11] = Printf("%d", w[27]) + "%";
    c[12] = Printf("%d", w[28]) + "%";
    c[13] = Printf("0x%04x", w[29]);
    c[14] = Printf("0x%04x", w[30]);
    c[15] = Printf("0x%04x", w[31]);
    c[16] = Printf("0x%04x", w[32]);
    const size_t cells = w[0] < 16 ? w[0] : 16;
    for (size_t i = 0; i < cells; ++i) c[17 + i] = Printf("%0.3fV", w[1 + i] * 0.001);
    v.packRows.push_back(std::move(row));
  }
  v.presentPacks = static_cast<int>(v.packRows.size());
  return v;
}

namespace {

// A caption without its closing colon ("CELL OVP:" names "CELL OVP").
std::string WithoutColon(std::string_view caption) {
  for (std::string_view colon : {":", "\uFF1A"}) {
    if (caption.size() >= colon.size() && caption.substr(caption.size() - colon.size()) == colon)
      return std::string(caption.substr(0, caption.size() - colon.size()));
  }
  return std::string(caption);
}

std::string BitNames(uint16_t word, const char* captionPrefix, int bits, Language lang) {
  std::string names;
  for (int b = 0; b < bits; ++b) {
    if (!((word >> b) & 1)) continue;
    if (!names.empty()) names += ", ";
    names += WithoutColon(Tr(std::string(captionPrefix) + "." + std::to_string(b), lang));
  }
  return names.empty() ? std::string(Tr("parallel.none", lang)) : names;
}

}  // namespace

std::string PackProtectionNames(uint16_t word, Language lang) { return BitNames(word, "protect", 16, lang); }
std::string PackAlarmNames(uint16_t word, Language lang) { return BitNames(word, "alarm", 15, lang); }

std::string PackFetNames(uint16_t word, Language lang) {
  auto state = [](bool on) { return on ? "ON" : "OFF"; };
  return std::string(Tr("parallel.fet.chg", lang)) + ":" + state(word & 1) + " " +
         std::string(Tr("parallel.fet.dsg", lang)) + ":" + state((word >> 1) & 1);
}

}  // namespace mt
