/*
 * Describes the chart series and panels and turns the trend model into drawable data. kSeries
 * fixes which series belong to each panel and in which order, and PanelSeries expands it, through
 * ShapeOf, into ids for the cells, probes and optional values present in a range of readings.
 * TrendValue reads one id from one reading in display units and returns nothing where the reading
 * lacks it. DecimatePanel reduces a time window to at most a low and a high point per pixel column
 * per series. GroupEvents merges protection and alarm events that would sit too close on screen
 * into marks.
 */
#include "core/monitoring/trend_series.h"

#include <algorithm>

namespace mt {
namespace {

// Table order is the order in which series appear within a panel; numbered rows expand to one
// series per cell or probe.
constexpr TrendSeriesInfo kSeries[] = {
    {TrendSeriesKind::kCell, TrendPanel::kCells, TrendAxis::kLeft, "trend.series.cell", true},
    {TrendSeriesKind::kSpread, TrendPanel::kCells, TrendAxis::kRight, "trend.series.spread", false},
    {TrendSeriesKind::kCurrent, TrendPanel::kCurrent, TrendAxis::kLeft, "trend.series.current", false},
    {TrendSeriesKind::kPackVoltage, TrendPanel::kCurrent, TrendAxis::kRight, "trend.series.pack_voltage", false},
    {TrendSeriesKind::kProbe, TrendPanel::kTemperatures, TrendAxis::kLeft, "trend.series.probe", true},
    {TrendSeriesKind::kAmbient, TrendPanel::kTemperatures, TrendAxis::kLeft, "trend.series.ambient", false},
    {TrendSeriesKind::kPcb, TrendPanel::kTemperatures, TrendAxis::kLeft, "trend.series.pcb", false},
    {TrendSeriesKind::kSoc, TrendPanel::kSoc, TrendAxis::kLeft, "trend.series.soc", false},
};

struct PanelInfo {
  TrendPanel panel;
  std::string_view name;
  const char* titleKey;
  const char* leftAxisKey;
  const char* rightAxisKey;
};
// PanelOf indexes this array by the panel's enum value, so the rows must stay in that order;
// nullptr means the panel has no right axis.
constexpr PanelInfo kPanels[kTrendPanelCount] = {
    {TrendPanel::kCells, "cells", "trend.panel.cells", "trend.axis.cell_v", "trend.axis.spread_mv"},
    {TrendPanel::kCurrent, "current", "trend.panel.current", "trend.axis.current_a", "trend.axis.pack_v"},
    {TrendPanel::kTemperatures, "temps", "trend.panel.temps", "trend.axis.temp_c", nullptr},
    {TrendPanel::kSoc, "soc", "trend.panel.soc", "trend.axis.soc", nullptr},
};

const PanelInfo& PanelOf(TrendPanel panel) { return kPanels[static_cast<size_t>(panel)]; }

int Spread(const TrendRecord& r) {
  if (r.cellCount == 0) return 0;
  // Example: cells at 3300, 3312 and 3295 mV give 17.
  const auto [lo, hi] = std::minmax_element(r.cellMv.begin(), r.cellMv.begin() + r.cellCount);
  return *hi - *lo;
}

}  // namespace

std::string_view TrendPanelName(TrendPanel panel) { return PanelOf(panel).name; }

std::optional<TrendPanel> TrendPanelFromName(std::string_view name) {
  for (const auto& p : kPanels)
    if (p.name == name) return p.panel;
  return std::nullopt;
}

std::span<const TrendSeriesInfo> TrendSeriesTable() { return kSeries; }

const TrendSeriesInfo& TrendSeriesInfoOf(TrendSeriesKind kind) {
  for (const auto& s : kSeries)
    if (s.kind == kind) return s;
  // A kind missing from the table falls back to the first row.
  return kSeries[0];
}

const char* TrendPanelTitleKey(TrendPanel panel) { return PanelOf(panel).titleKey; }

const char* TrendAxisTitleKey(TrendPanel panel, TrendAxis axis) {
  return axis == TrendAxis::kLeft ? PanelOf(panel).leftAxisKey : PanelOf(panel).rightAxisKey;
}

// Cells and pack voltage become volts, current amperes and temperatures degrees; a missing cell or
// probe, or an absent ambient or board value, gives nullopt.
std::optional<double> TrendValue(const TrendRecord& r, TrendSeriesId id) {
  switch (id.kind) {
    case TrendSeriesKind::kCell:
      if (id.index >= r.cellCount) return std::nullopt;
      return r.cellMv[id.index] * 0.001;
    case TrendSeriesKind::kSpread:
      if (r.cellCount == 0) return std::nullopt;
      return Spread(r);
    case TrendSeriesKind::kCurrent: return r.currentCentiA * 0.01;
    case TrendSeriesKind::kPackVoltage: return r.packCentiV * 0.01;
    case TrendSeriesKind::kProbe:
      if (id.index >= r.probeCount) return std::nullopt;
      return r.probeDeciC[id.index] * 0.1;
    case TrendSeriesKind::kAmbient:
      if (!(r.presence & kTrendHasAmbient)) return std::nullopt;
      return r.ambientDeciC * 0.1;
    case TrendSeriesKind::kPcb:
      if (!(r.presence & kTrendHasPcb)) return std::nullopt;
      return r.pcbDeciC * 0.1;
    case TrendSeriesKind::kSoc: return static_cast<double>(r.soc);
  }
  return std::nullopt;
}

TrendShape ShapeOf(const TrendModel& model, size_t first, size_t last) {
  TrendShape shape;
  // A last past Size() is clamped; first at or beyond last gives an empty shape with no cells,
  // probes or presence bits.
  last = std::min(last, model.Size());
  for (size_t i = first; i < last; ++i) {
    const TrendRecord& r = model.At(i);
    shape.cells = std::max<size_t>(shape.cells, r.cellCount);
    shape.probes = std::max<size_t>(shape.probes, r.probeCount);
    shape.presence |= r.presence;
  }
  return shape;
}

std::vector<TrendSeriesId> PanelSeries(const TrendModel& model, TrendPanel panel, size_t first, size_t last) {
  last = std::min(last, model.Size());
  const auto [cells, probes, presence] = ShapeOf(model, first, last);
  std::vector<TrendSeriesId> ids;
  for (const auto& s : kSeries) {
    if (s.panel != panel) continue;
    // Numbered series take their count from the widest reading in the range, so 16 cells give cell
    // ids 0 to 15 ahead of the spread.
    if (s.numbered) {
      const size_t n = s.kind == TrendSeriesKind::kCell ? cells : probes;
      for (size_t i = 0; i < n; ++i) ids.push_back({s.kind, static_cast<uint8_t>(i)});
      continue;
    }
    if (s.kind == TrendSeriesKind::kSpread && cells == 0) continue;
    if (s.kind == TrendSeriesKind::kAmbient && !(presence & kTrendHasAmbient)) continue;
    if (s.kind == TrendSeriesKind::kPcb && !(presence & kTrendHasPcb)) continue;
    // An empty range adds no single series, so a panel with no readings has no ids.
    if (first >= last) continue;
    ids.push_back({s.kind, 0});
  }
  return ids;
}

CellExtremes LatestCellExtremes(const TrendRecord& r) {
  CellExtremes e;
  for (int i = 0; i < r.cellCount; ++i) {
    const auto idx = static_cast<size_t>(i);
    // Strict comparisons keep the first cell on ties; with no cells both indexes keep their
    // initial values.
    if (e.highest < 0 || r.cellMv[idx] > r.cellMv[static_cast<size_t>(e.highest)]) e.highest = i;
    if (e.lowest < 0 || r.cellMv[idx] < r.cellMv[static_cast<size_t>(e.lowest)]) e.lowest = i;
  }
  return e;
}

namespace {

// One series' column while it fills: its lowest and highest point.
struct Column {
  bool any = false;
  TrendPoint low, high;
};

void Flush(Column& c, DecimatedSeries& out) {
  if (!c.any) return;
  auto add = [&out](const TrendPoint& p) {
    // The first point seeds the range so min and max start from real data.
    if (out.points.empty()) out.minValue = out.maxValue = p.value;
    out.minValue = std::min(out.minValue, p.value);
    out.maxValue = std::max(out.maxValue, p.value);
    out.points.push_back(p);
  };
  // One point when the column saw a single value at one time; otherwise low and high go in time
  // order so the line is drawn forwards in time.
  if (c.low.timeMs == c.high.timeMs && c.low.value == c.high.value) {
    add(c.low);
  } else if (c.low.timeMs <= c.high.timeMs) {
    add(c.low);
    add(c.high);
  } else {
    add(c.high);
    add(c.low);
  }
  c.any = false;
}

}  // namespace

std::vector<DecimatedSeries> DecimatePanel(const TrendModel& model, TrendPanel panel, const TrendWindow& window) {
  std::vector<DecimatedSeries> out;
  if (model.Empty() || window.toMs < window.fromMs) return out;
  // The readings in the window and one on each side of it.
  size_t first = model.LowerBound(window.fromMs);
  size_t last = model.LowerBound(window.toMs + 1);
  if (first > 0) --first;
  if (last < model.Size()) ++last;
  const std::vector<TrendSeriesId> ids = PanelSeries(model, panel, first, last);
  out.resize(ids.size());
  for (size_t s = 0; s < ids.size(); ++s) out[s].id = ids[s];
  if (ids.empty()) return out;

  const int pixels = std::max(window.pixels, 1);
  const int64_t span = std::max<int64_t>(window.toMs - window.fromMs, 1);
  // Few enough readings: every one of them, no columns needed.
  const bool exact = last - first <= static_cast<size_t>(pixels) * 2;
  std::vector<Column> columns(ids.size());
  // INT64_MIN differs from every computed column, so the first reading starts a column; flushing
  // the still empty columns does nothing.
  int64_t column = INT64_MIN;
  for (size_t i = first; i < last; ++i) {
    const TrendRecord& r = model.At(i);
    // Readings before and after the window are columns of their own.
    int64_t c;
    if (r.timeMs < window.fromMs) c = -1;
    else if (r.timeMs > window.toMs) c = pixels + 1;
    else c = (r.timeMs - window.fromMs) * pixels / span;
    if (exact || c != column) {
      for (size_t s = 0; s < ids.size(); ++s) Flush(columns[s], out[s]);
      column = c;
    }
    for (size_t s = 0; s < ids.size(); ++s) {
      const std::optional<double> v = TrendValue(r, ids[s]);
      // A reading lacking this series adds nothing to its column.
      if (!v) continue;
      Column& col = columns[s];
      const TrendPoint p{r.timeMs, *v};
      if (!col.any) {
        col.any = true;
        col.low = col.high = p;
      } else {
        if (p.value < col.low.value) col.low = p;
        if (p.value > col.high.value) col.high = p;
      }
    }
  }
  // The last column is flushed here because no later reading triggers it.
  for (size_t s = 0; s < ids.size(); ++s) Flush(columns[s], out[s]);
  return out;
}

std::vector<TrendMark> GroupEvents(const TrendModel& model, const TrendWindow& window, int minSpacingPx) {
  std::vector<TrendMark> marks;
  const auto& events = model.Events();
  const int64_t span = std::max<int64_t>(window.toMs - window.fromMs, 1);
  const int pixels = std::max(window.pixels, 1);
  // Events are in time order because Append never lowers a reading's time, so a binary search
  // finds the first event in the window.
  auto it = std::lower_bound(events.begin(), events.end(), window.fromMs,
                             [](const TrendEvent& e, int64_t t) { return e.timeMs < t; });
  double lastX = 0;
  for (; it != events.end() && it->timeMs <= window.toMs; ++it) {
    const double x = static_cast<double>(it->timeMs - window.fromMs) * pixels / static_cast<double>(span);
    // Spacing is measured from the first event of the current mark: with 100 pixels over 10000 ms
    // and spacing 4, events at 1000 and 1300 ms (x 10 and 13) share a mark, and one at 1500 ms (x
    // 15) starts a new one.
    if (marks.empty() || x - lastX >= minSpacingPx) {
      marks.push_back({it->timeMs, {}});
      lastX = x;
    }
    // Each event joins the mark just started or the one before it.
    marks.back().events.push_back(*it);
  }
  return marks;
}

}  // namespace mt
