#pragma once
// One panel of the pack's history as a Qt chart: the panel's series over a
// time window, decimated to the plot area's width (so a day of readings
// draws as fast as a minute), value axes fitted to what is shown, and the
// protection and alarm switches as marks on the time axis whose captions
// show at the top and whose details show on hover. The same chart is drawn
// in the app's trend tab and rendered offscreen by bmsctl plot.
#include <QChart>
#include <QGraphicsObject>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/monitoring/trend_model.h"
#include "core/monitoring/trend_series.h"
#include "core/text/language.h"

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace mt::gui {

class TrendChart;

// Something drawn over the chart's plot area, sized to it: Refresh() after
// the chart's layout or data change.
class TrendPlotOverlay : public QGraphicsObject {
 public:
  TrendPlotOverlay(TrendChart* chart, qreal z);
  QRectF boundingRect() const override;
  void Refresh();

 protected:
  TrendChart* chart_;
  QRectF area_;
};

// The panel's curves over the plot area, from the decimated points.
class TrendCurvesItem : public TrendPlotOverlay {
  Q_OBJECT

 public:
  explicit TrendCurvesItem(TrendChart* chart);
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

// The event marks over the plot area.
class TrendMarksItem : public TrendPlotOverlay {
  Q_OBJECT

 public:
  explicit TrendMarksItem(TrendChart* chart);
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
};

class TrendChart : public QChart {
  Q_OBJECT

 public:
  explicit TrendChart(QGraphicsItem* parent = nullptr);

  void SetPanel(TrendPanel panel);
  TrendPanel Panel() const { return panel_; }
  void SetLanguage(Language lang);
  mt::Language Lang() const { return lang_; }

  // Draws `model` over [fromMs, toMs] (the model must outlive the chart or
  // the next call). Draws again by itself when the chart's width changes.
  void ShowWindow(const TrendModel* model, int64_t fromMs, int64_t toMs);
  void Redraw();
  int64_t FromMs() const { return fromMs_; }
  int64_t ToMs() const { return toMs_; }
  const TrendModel* Model() const { return model_; }

  // What is drawn now (tests, CSV and tooltips): the series, the points of
  // each (in data units) and the legend entry that carries its name and pen.
  const std::vector<TrendSeriesId>& SeriesIds() const { return ids_; }
  const std::vector<TrendPoint>& Points(size_t i) const;
  QLineSeries* SeriesOf(size_t i) const { return series_[i]; }
  const QValueAxis* AxisOf(size_t i) const {
    return TrendSeriesInfoOf(ids_[i].kind).axis == TrendAxis::kLeft ? leftAxis_ : rightAxis_;
  }
  int SeriesIndexOfCell(int cell) const;
  // The legend entries of the highest and the lowest cell of the latest
  // reading, picked out.
  QLineSeries* HighestCellSeries() const { return highest_; }
  QLineSeries* LowestCellSeries() const { return lowest_; }
  CellExtremes Extremes() const { return extremes_; }
  const std::vector<TrendMark>& Marks() const { return marks_; }
  // The time axis' ticks (ms since the epoch) and their labels.
  std::vector<int64_t> TimeTicksMs() const;
  QStringList TimeTickLabels() const;
  // Columns the last drawing was decimated to.
  int DecimatedPixels() const { return pixels_; }

  // Scene x of a time, and the time at a scene x, across the plot area.
  double XOfTime(int64_t timeMs) const;
  int64_t TimeAtX(double x) const;
  // The mark at scene x (within a few pixels), or -1.
  int MarkAt(double x) const;
  // The lines a mark's tooltip shows: time, caption, on or off.
  QString MarkText(const TrendMark& mark) const;
  // The short caption of an event ("CELL OVP").
  QString EventCaption(const TrendEvent& event) const;

 protected:
  void resizeEvent(QGraphicsSceneResizeEvent* event) override;

 private:
  void Rebuild();
  void Relabel();
  void NameSeries();
  void OnPlotAreaChanged(const QRectF& area);
  QLineSeries* NewSeries(TrendAxis axis);
  void RemoveLegendSeries(QLineSeries* series);
  void PlaceTimeTicks();

  TrendPanel panel_ = TrendPanel::kCells;
  Language lang_ = Language::kSimplified;
  const TrendModel* model_ = nullptr;
  int64_t fromMs_ = 0;
  int64_t toMs_ = 0;
  int pixels_ = 0;
  bool redrawQueued_ = false;

  // Milliseconds since the epoch, labelled at round times of the local
  // clock (core/monitoring/trend_ticks.h).
  QCategoryAxis* timeAxis_ = nullptr;
  QValueAxis* leftAxis_ = nullptr;
  QValueAxis* rightAxis_ = nullptr;
  std::vector<TrendSeriesId> ids_;
  std::vector<DecimatedSeries> data_;
  std::vector<QLineSeries*> series_;  // legend entries, empty
  QLineSeries* leftAnchor_ = nullptr;
  QLineSeries* rightAnchor_ = nullptr;
  TrendCurvesItem* curves_ = nullptr;
  QLineSeries* highest_ = nullptr;
  QLineSeries* lowest_ = nullptr;
  CellExtremes extremes_;
  std::vector<TrendMark> marks_;
  TrendMarksItem* marksItem_ = nullptr;
};

// The whole history of `model` as one panel, rendered into an image of
// `size` without a display.
QImage RenderTrendImage(const TrendModel& model, TrendPanel panel, QSize size, Language lang);

}  // namespace mt::gui
