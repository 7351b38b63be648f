/*
 * Turns a ParallelSummary of raw 16-bit words into the parallel page's texts. The bank figures
 * come from the 32 header words, followed by one lower-grid row for each pack whose presence bit
 * in header word 30 is set. Raw words are scaled before the shared number formatters run. Helpers
 * also give each column's quantity, the names of the bank flag keys, and a pack's protection,
 * alarm and MOSFET words in the interface language.
 */
#include "core/monitoring/parallel_view.h"

#include "core/comm/byte_order.h"
#include "core/comm/temperature.h"
#include "core/text/catalogue.h"
#include "core/text/printf.h"
#include "core/text/units.h"

#include <cstdio>
#include <cstdlib>

namespace mt {
namespace {

// A signed 32-bit current in 10 mA from its high and low words.
int32_t Current32(uint16_t high, uint16_t low) { return static_cast<int32_t>(LongOf(high, low)); }

std::string Number(Quantity quantity, double value) { return FormatNumber(quantity, value); }

}  // namespace

const char* ParallelFlagKey(size_t bit) {
  // Bits 3 and 6 are the second level of the discharge and of the charge
  // over-current protection: each its own name.
  static constexpr const char* kKeys[8] = {"parallel.flag.0", "parallel.flag.1", "parallel.flag.2",
                                           "parallel.flag.dsg_ocp2", "parallel.flag.4", "parallel.flag.5",
                                           "parallel.flag.chg_ocp2", "parallel.flag.7"};
  // Bits 8 and above get an empty key.
  return bit < 8 ? kKeys[bit] : "";
}

std::optional<Quantity> ParallelLowerColumnQuantity(size_t column) {
  switch (column) {
    case 2:
    case 3: return Quantity::kCellVoltage;
    case 4: return Quantity::kPackVoltage;
    case 5: return Quantity::kCurrent;
    case 6:
    case 7: return Quantity::kTemperature;
    case 8:
    case 9: return Quantity::kCapacity;
    case 11:
    case 12: return Quantity::kPercent;
    default: break;
  }
  // Columns 17 to 32 are the pack's cell voltages; columns 0, 1, 10 and 13 to 16 get no quantity.
  if (column >= 17 && column < kParallelLowerColumns) return Quantity::kCellVoltage;
  return std::nullopt;
}

ParallelView MakeParallelView(const ParallelSummary& s) {
  const auto& h = s.header;
  ParallelView v;
  v.chargeVoltage = PackVoltageText(h[0]);
  // Word 1 is in hundredths, so 105 shows as "1.05".
  v.softwareVersion = Printf("%0.2f", h[1] * 0.01);
  // Header word 2 is the bank's cell count, capped at the 16 cell words 4 to 19; later slots stay
  // empty.
  const size_t bankCells = h[2] < 16 ? h[2] : 16;
  for (size_t i = 0; i < bankCells; ++i) v.bankCells[i] = Number(Quantity::kCellVoltage, CellVolts(h[4 + i]));

  // Values follow the upper grid's row order, not word order. The current is built from words 23
  // (high) and 24 (low): 0xFFFF and 0xFF6A give −150, that is −1.50 A.
  v.totals1 = {CellVoltageText(h[20]), CellVoltageText(h[21]), TemperatureText(h[25]),
               TemperatureText(h[26]), PackVoltageText(h[22]), CurrentText(Current32(h[23], h[24])),
               PercentText(h[27]),     PercentText(h[28])};
  v.totals2 = {Printf("%d", h[29]), Printf("%d", h[2]), Printf("%d", h[3]), Printf("0x%04x", h[30]),
               Printf("0x%04x", h[31])};
  for (size_t b = 0; b < 8; ++b) v.protectionFlags[b] = (h[31] >> b) & 1;
  v.declaredPacks = h[3];

  for (size_t p = 0; p < kParallelPacks; ++p) {
    // Only packs whose bit is set get a row: word 30 = 0x0005 gives rows for packs 1 and 3, and
    // presentPacks becomes 2.
    if (!((h[30] >> p) & 1)) continue;
    v.online[p] = true;
    const auto& w = s.packs[p];
    ParallelPackRow row;
    row.packNumber = static_cast<int>(p + 1);
    auto& c = row.columns;
    c[1] = Printf("%d", w[0]);
    c[2] = Number(Quantity::kCellVoltage, CellVolts(w[17]));
    c[3] = Number(Quantity::kCellVoltage, CellVolts(w[18]));
    // Pack voltage, current and both capacities are raw words scaled by 0.01; the current is made
    // signed through Current32.
    c[4] = Number(Quantity::kPackVoltage, w[19] * 0.01);
    c[5] = Number(Quantity::kCurrent, Current32(w[20], w[21]) * 0.01);
    c[6] = Number(Quantity::kTemperature, Celsius(w[22]));
    c[7] = Number(Quantity::kTemperature, Celsius(w[23]));
    c[8] = Number(Quantity::kCapacity, w[24] * 0.01);
    c[9] = Number(Quantity::kCapacity, w[25] * 0.01);
    c[10] = Printf("%d", w[26]);
    c[11] = Printf("%d", w[27]);
    c[12] = Printf("%d", w[28]);
    c[13] = Printf("0x%04x", w[29]);
    c[14] = Printf("0x%04x", w[30]);
    c[15] = Printf("0x%04x", w[31]);
    c[16] = Printf("0x%04x", w[32]);
    // Word 0 is the pack's cell count, capped at the 16 cell words 1 to 16, which go into columns
    // 17 to 32.
    const size_t cells = w[0] < 16 ? w[0] : 16;
    for (size_t i = 0; i < cells; ++i) c[17 + i] = Number(Quantity::kCellVoltage, CellVolts(w[1 + i]));
    v.packRows.push_back(std::move(row));
  }
  v.presentPacks = static_cast<int>(v.packRows.size());
  return v;
}

namespace {

// A caption without its closing colon ("CELL OVP:" names "CELL OVP").
std::string WithoutColon(std::string_view caption) {
  // Removes one trailing ASCII colon or, failing that, one full-width colon (three bytes in
  // UTF-8).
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
    // Keys are prefix, dot and bit ("protect.3"), the pack page's captions. Word 0x0009 lists bits
    // 0 and 3, separated by a comma.
    names += WithoutColon(Tr(std::string(captionPrefix) + "." + std::to_string(b), lang));
  }
  // A word with no bit set gives the catalogue's none text instead of an empty string.
  return names.empty() ? std::string(Tr("parallel.none", lang)) : names;
}

}  // namespace

// There are 16 protection bits but 15 alarm bits, as on the pack page.
std::string PackProtectionNames(uint16_t word, Language lang) { return BitNames(word, "protect", 16, lang); }
std::string PackAlarmNames(uint16_t word, Language lang) { return BitNames(word, "alarm", 15, lang); }

std::string PackFetNames(uint16_t word, Language lang) {
  // Bit 0 is the charge MOSFET and bit 1 the discharge one, written as label:state pairs separated
  // by a space.
  auto state = [lang](bool on) { return std::string(Tr(on ? "parallel.fet.on" : "parallel.fet.off", lang)); };
  return std::string(Tr("parallel.fet.chg", lang)) + ":" + state(word & 1) + " " +
         std::string(Tr("parallel.fet.dsg", lang)) + ":" + state((word >> 1) & 1);
}

}  // namespace mt
