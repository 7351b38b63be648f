/*
 * Turns each polling reading into a display row and ranks how much each pack stands out from the
 * rest of the bank. MakeBankRow takes the cell extremes, the warmest probe and the names of lit
 * protections and alarms from one reading. MakeBankRows then judges each row against the finished
 * rows of the others, so every row must be built first. Judge is the single decision ladder: its
 * text becomes a row's attention line, and MostUrgentRow reuses its urgency and weight to pick one
 * pack.
 */
#include "core/bank/bank_row.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/comm/temperature.h"
#include "core/monitoring/pack_display.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"
#include "core/text/units.h"

namespace mt {
namespace {

// What makes a pack stand out, most urgent first.
enum class Urgency : int { kProtection = 0, kSilent, kSpread, kWarm, kSoc, kAlarm, kNone };

// An indicator's caption without the colon the page puts after it.
std::string NameOf(std::string caption) {
  // Either colon form in this list is cut when it ends the caption, and trailing spaces are
  // trimmed afterwards. So "Over voltage :" gives "Over voltage", but a colon followed by a space
  // is kept.
  for (const std::string_view colon : {std::string_view(":"), std::string_view("\xEF\xBC\x9A")}) {
    if (caption.size() >= colon.size() && caption.compare(caption.size() - colon.size(), colon.size(), colon) == 0) {
      caption.erase(caption.size() - colon.size());
    }
  }
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  // The separator goes only between names, and an empty list gives "".
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

int Median(std::vector<int> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  // An even count averages the two middle values with integer division, so {10, 13} gives 11.
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The median of a value over the other answering packs; nullopt when there are none.
template <typename Get>
std::optional<int> OthersMedian(const std::vector<BankRow>& rows, size_t self, Get get) {
  std::vector<int> values;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The pack itself and silent packs are left out, so one odd pack cannot pull the median
    // towards its own value.
    if (i != self && rows[i].answered) {
      if (auto v = get(rows[i])) values.push_back(*v);
    }
  }
  if (values.empty()) return std::nullopt;
  return Median(values);
}

std::optional<int> HottestOf(const BankRow& r) {
  if (!r.hasProbe) return std::nullopt;
  return DeciCelsius(r.hottest);
}
std::optional<int> SocOf(const BankRow& r) { return r.status.rsoc; }

struct Finding {
  Urgency urgency = Urgency::kNone;
  int weight = 0;  // within one urgency: the larger stands out more
  std::string reason;
};

Finding Judge(const std::vector<BankRow>& rows, size_t i, Language lang) {
  const BankRow& r = rows[i];
  // The order of these checks sets the urgency. A silent pack is judged only as silent, because it
  // has no values to compare.
  if (!r.answered) {
    return {Urgency::kSilent, 0,
            TrFill("bank.attention.silent", lang, {{"reason", TransactionFailureText(r.failure, lang)}})};
  }
  if (!r.protections.empty()) {
    return {Urgency::kProtection, static_cast<int>(r.protections.size()),
            TrFill("bank.attention.protection", lang, {{"names", JoinNames(r.protections)}})};
  }
  if (r.spreadMv >= kAttentionSpreadMv) {
    return {Urgency::kSpread, r.spreadMv,
            TrFill("bank.attention.spread", lang,
                   {{"spread", MillivoltText(r.spreadMv)},
                    {"cell", std::to_string(r.lowestCell)},
                    {"low", CellVoltageText(static_cast<uint16_t>(r.lowestMv))},
                    {"high_cell", std::to_string(r.highestCell)},
                    {"high", CellVoltageText(static_cast<uint16_t>(r.highestMv))}})};
  }
  if (const auto hot = HottestOf(r)) {
    // Example: a warmest probe at 312 against an others' median of 255 differs by 57 tenths. That
    // is at least kAttentionWarmerTenths (50), so the result is kWarm with weight 57, shown as
    // 5.7.
    if (const auto others = OthersMedian(rows, i, HottestOf); others && *hot - *others >= kAttentionWarmerTenths) {
      return {Urgency::kWarm, *hot - *others,
              TrFill("bank.attention.warm", lang,
                     {{"temp", TemperatureText(r.hottest)},
                      {"delta", FormatDifference(Quantity::kTemperature, (*hot - *others) / 10.0)}})};
    }
  }
  if (const auto others = OthersMedian(rows, i, SocOf)) {
    // The delta is signed so the text shows the direction, while the weight uses its size. An rsoc
    // of 62 against a median of 80 gives -18, at least 10 away, so the result is kSoc with weight
    // 18.
    const int delta = r.status.rsoc - *others;
    if (std::abs(delta) >= kAttentionSocPercent) {
      return {Urgency::kSoc, std::abs(delta),
              TrFill("bank.attention.soc", lang,
                     {{"soc", PercentText(r.status.rsoc)}, {"delta", FormatDifference(Quantity::kPercent, delta)}})};
    }
  }
  if (!r.alarms.empty()) {
    return {Urgency::kAlarm, static_cast<int>(r.alarms.size()),
            TrFill("bank.attention.alarm", lang, {{"names", JoinNames(r.alarms)}})};
  }
  // When nothing stands out, the result is kNone with an empty reason, which leaves the row's
  // attention as "".
  return {};
}

Urgency UrgencyOf(const std::vector<BankRow>& rows, size_t i, int& weight) {
  // Only the urgency and weight are kept, so the language of the discarded text does not matter.
  const Finding f = Judge(rows, i, kLangEnglish);
  weight = f.weight;
  return f.urgency;
}

}  // namespace

BankRow MakeBankRow(const BankReading& reading, Language lang) {
  BankRow row;
  row.address = reading.address;
  row.answered = reading.answered;
  row.failure = reading.failure;
  row.status = reading.status;
  // A silent pack keeps its cell, probe and name fields at their zero defaults.
  if (!reading.answered) return row;
  const PackStatus& s = reading.status;
  const size_t cells = ShownCells(s);
  for (size_t c = 0; c < cells; ++c) {
    const int mv = s.cellVoltage[c];
    // Cell number 0 means "none yet", so the first cell sets both extremes. The strict comparisons
    // keep the lowest-numbered cell on ties.
    if (row.lowestCell == 0 || mv < row.lowestMv) {
      row.lowestCell = static_cast<int>(c) + 1;
      row.lowestMv = mv;
    }
    if (row.highestCell == 0 || mv > row.highestMv) {
      row.highestCell = static_cast<int>(c) + 1;
      row.highestMv = mv;
    }
  }
  // With no cells both extremes are 0, so the spread is 0 and never triggers kSpread.
  row.spreadMv = row.highestMv - row.lowestMv;
  // ntcCount is capped at kMaxProbes. hasProbe is set after the comparison, so the first probe is
  // always taken as the hottest.
  const size_t probes = std::min<size_t>(s.ntcCount, kMaxProbes);
  for (size_t p = 0; p < probes; ++p) {
    if (!row.hasProbe || s.ntcTemperature[p] > row.hottest) row.hottest = s.ntcTemperature[p];
    row.hasProbe = true;
  }
  const PackDisplay display = BuildPackDisplay(s, false, lang);
  for (const auto& i : display.protection) {
    if (i.lit) row.protections.push_back(NameOf(i.caption));
  }
  for (const auto& i : display.alarm) {
    if (i.lit) row.alarms.push_back(NameOf(i.caption));
  }
  return row;
}

std::vector<BankRow> MakeBankRows(const std::vector<BankReading>& readings, Language lang) {
  std::vector<BankRow> rows;
  rows.reserve(readings.size());
  for (const auto& r : readings) rows.push_back(MakeBankRow(r, lang));
  // This is a second pass because each judgement takes medians over the other rows, so every row
  // must exist before any is judged.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].attention = Judge(rows, i, lang).reason;
  return rows;
}

int MostUrgentRow(const std::vector<BankRow>& rows) {
  int best = -1;
  Urgency bestUrgency = Urgency::kNone;
  int bestWeight = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    int weight = 0;
    const Urgency u = UrgencyOf(rows, i, weight);
    if (u == Urgency::kNone) continue;
    // The lower enum value wins, then the larger weight. An equal weight keeps the earlier row, so
    // among silent packs (weight 0) the first one wins.
    if (best < 0 || u < bestUrgency || (u == bestUrgency && weight > bestWeight)) {
      best = static_cast<int>(i);
      bestUrgency = u;
      bestWeight = weight;
    }
  }
  return best;
}

std::string FetStateText(const PackStatus& status, Language lang) {
  // Bit 0 is charge and bit 1 is discharge; other bits of fetStatus are ignored.
  const bool charge = (status.fetStatus & 0x01) != 0;
  const bool discharge = (status.fetStatus & 0x02) != 0;
  return TrFill("bank.fets", lang,
                {{"chg", std::string(Tr(charge ? "bank.fet.on" : "bank.fet.off", lang))},
                 {"dsg", std::string(Tr(discharge ? "bank.fet.on" : "bank.fet.off", lang))}});
}

}  // namespace mt
