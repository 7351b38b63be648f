#pragma once
// What the trend charts draw from a TrendModel: the four panels and their
// series (a table), each series' value in a reading, and the decimation
// that turns any stretch of history into at most two points per pixel
// column, so a day draws as fast as a minute and a one-second spike still
// shows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/monitoring/trend_model.h"

namespace mt {

enum class TrendPanel : uint8_t { kCells, kCurrent, kTemperatures, kSoc };
inline constexpr int kTrendPanelCount = 4;

// "cells", "current", "temps", "soc" (bmsctl plot --series).
std::string_view TrendPanelName(TrendPanel panel);
std::optional<TrendPanel> TrendPanelFromName(std::string_view name);

enum class TrendSeriesKind : uint8_t {
  kCell,         // cell voltage, V (index: cell - 1)
  kSpread,       // highest minus lowest cell of the reading, mV
  kCurrent,      // A
  kPackVoltage,  // V
  kProbe,        // probe temperature, degC (index: probe - 1)
  kAmbient,      // degC
  kPcb,          // degC
  kSoc,          // %
};

// Which axis of its panel a series is drawn against.
enum class TrendAxis : uint8_t { kLeft, kRight };

struct TrendSeriesInfo {
  TrendSeriesKind kind;
  TrendPanel panel;
  TrendAxis axis;
  const char* captionKey;  // catalogue key; "{number}" is the cell or probe number
  bool numbered;           // one series per cell or probe
};
// The table of series kinds, in the order a panel lists them.
std::span<const TrendSeriesInfo> TrendSeriesTable();
const TrendSeriesInfo& TrendSeriesInfoOf(TrendSeriesKind kind);
// The catalogue key of a panel's title and of its axes' titles.
const char* TrendPanelTitleKey(TrendPanel panel);
const char* TrendAxisTitleKey(TrendPanel panel, TrendAxis axis);  // nullptr: the panel has no such axis

struct TrendSeriesId {
  TrendSeriesKind kind = TrendSeriesKind::kCell;
  uint8_t index = 0;

  bool operator==(const TrendSeriesId&) const = default;
};

// The value of a series in a reading in display units (V, mV, A, degC, %);
// nothing when the reading does not carry it (a cell beyond its count, an
// ambient probe a saved log has no column for).
std::optional<double> TrendValue(const TrendRecord& record, TrendSeriesId id);

// What readings [first, last) of the model hold between them: the most
// cells and probes any has, and every TrendPresence bit any carries.
struct TrendShape {
  size_t cells = 0;
  size_t probes = 0;
  uint8_t presence = 0;
};
TrendShape ShapeOf(const TrendModel& model, size_t first, size_t last);

// The series of a panel for readings [first, last) of the model: a cell or
// probe series for every cell or probe any of them has, the others where
// any reading carries them.
std::vector<TrendSeriesId> PanelSeries(const TrendModel& model, TrendPanel panel, size_t first, size_t last);

// The highest and the lowest cell (0-based) of a reading; -1 with no cells.
struct CellExtremes {
  int highest = -1;
  int lowest = -1;
};
CellExtremes LatestCellExtremes(const TrendRecord& record);

struct TrendPoint {
  int64_t timeMs = 0;
  double value = 0;

  bool operator==(const TrendPoint&) const = default;
};

struct DecimatedSeries {
  TrendSeriesId id;
  std::vector<TrendPoint> points;  // in time order
  double minValue = 0;             // over the points (valid when points is not empty)
  double maxValue = 0;
};

struct TrendWindow {
  int64_t fromMs = 0;
  int64_t toMs = 0;
  int pixels = 1;  // columns the window is drawn across
};

// Every series of `panel` over the window: per pixel column at most the
// lowest and the highest value, in the order they came, so the line drawn
// through them covers exactly the pixels the whole data would. The readings
// just outside the window are kept so lines run to its edges. Records
// already in the window are exact: a window with no more readings than
// twice its columns gives every reading.
std::vector<DecimatedSeries> DecimatePanel(const TrendModel& model, TrendPanel panel, const TrendWindow& window);

// Events of the model in [fromMs, toMs], gathered into marks at least
// `minSpacingPx` columns apart (the first event of a mark gives its time),
// so a flapping alarm of a day becomes a readable row of marks.
struct TrendMark {
  int64_t timeMs = 0;
  std::vector<TrendEvent> events;
};
std::vector<TrendMark> GroupEvents(const TrendModel& model, const TrendWindow& window, int minSpacingPx);

}  // namespace mt
