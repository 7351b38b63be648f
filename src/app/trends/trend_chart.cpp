#include "app/trends/trend_chart.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QCategoryAxis>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneResizeEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/trends/trend_render.h"
#include "core/files/whole_file.h"
#include "core/monitoring/trend_ticks.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt::gui {
namespace {

QString Qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Marks closer than this share one mark (its tooltip lists them all).
constexpr int kMarkSpacingPx = 12;
// A mark is hovered within this distance.
constexpr double kMarkHoverPx = 5;
constexpr int kMaxTooltipLines = 20;

// The smallest value range an axis shows, so flat data stays readable.
double LeastRange(TrendSeriesKind kind) {
  switch (kind) {
    case TrendSeriesKind::kCell: return 0.02;
    case TrendSeriesKind::kSpread: return 4;
    case TrendSeriesKind::kCurrent: return 1;
    case TrendSeriesKind::kPackVoltage: return 0.5;
    case TrendSeriesKind::kProbe:
    case TrendSeriesKind::kAmbient:
    case TrendSeriesKind::kPcb: return 2;
    case TrendSeriesKind::kSoc: return 10;
  }
  return 1;
}

QColor SeriesColor(TrendSeriesId id, size_t numberedCount) {
  switch (id.kind) {
    case TrendSeriesKind::kCell:
    case TrendSeriesKind::kProbe: {
      // Muted, evenly spread hues for cells (the extremes are drawn again on
      // top in strong colours); clear ones for probes.
      const int hue = static_cast<int>(id.index * 300 / std::max<size_t>(numberedCount, 1));
      return id.kind == TrendSeriesKind::kCell ? QColor::fromHsv(hue, 70, 200) : QColor::fromHsv(hue, 200, 200);
    }
    case TrendSeriesKind::kSpread: return QColor(0x5d, 0x6d, 0x7e);  // an area behind the cells
    case TrendSeriesKind::kCurrent: return QColor(0xd3, 0x54, 0x00);
    case TrendSeriesKind::kPackVoltage: return QColor(0x2c, 0x3e, 0x50);
    case TrendSeriesKind::kAmbient: return QColor(0x16, 0xa0, 0x85);
    case TrendSeriesKind::kPcb: return QColor(0x8e, 0x44, 0xad);
    case TrendSeriesKind::kSoc: return QColor(0x27, 0xae, 0x60);
  }
  return Qt::black;
}

const QColor kHighestColor(0xd6, 0x27, 0x28);
const QColor kLowestColor(0x1f, 0x5f, 0xbf);

QString TickFormat(TickLabel label) {
  switch (label) {
    case TickLabel::kSeconds: return "HH:mm:ss";
    case TickLabel::kMinutes: return "HH:mm";
    case TickLabel::kDayAndMinutes: return "MM-dd HH:mm";
    case TickLabel::kDate: return "yyyy-MM-dd";
  }
  return "HH:mm:ss";
}

void FitAxis(QValueAxis* axis, bool any, double lo, double hi, double least) {
  if (!any) {
    axis->setRange(0, least);
    return;
  }
  if (hi - lo < least) {
    const double mid = (hi + lo) / 2;
    lo = mid - least / 2;
    hi = mid + least / 2;
  }
  const double pad = (hi - lo) * 0.06;
  axis->setRange(lo - pad, hi + pad);
  axis->applyNiceNumbers();
}

}  // namespace

// ---- overlays ----

TrendPlotOverlay::TrendPlotOverlay(TrendChart* chart, qreal z) : QGraphicsObject(chart), chart_(chart) {
  setAcceptedMouseButtons(Qt::NoButton);
  setZValue(z);
}

QRectF TrendPlotOverlay::boundingRect() const { return area_; }

void TrendPlotOverlay::Refresh() {
  prepareGeometryChange();
  area_ = chart_->plotArea();
  update();
}

// ---- marks ----

TrendMarksItem::TrendMarksItem(TrendChart* chart) : TrendPlotOverlay(chart, 1000) { setAcceptHoverEvents(true); }

void TrendMarksItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (area_.isEmpty()) return;
  painter->save();
  painter->setClipRect(area_.adjusted(-1, -1, 1, 1));
  QFont font = painter->font();
  font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.85));
  painter->setFont(font);
  const QFontMetricsF metrics(font);
  double captionEnd = -1e9;  // the x where the last caption's column ends
  for (const TrendMark& mark : chart_->Marks()) {
    const double x = chart_->XOfTime(mark.timeMs);
    // Coloured by the first bit that switched on (red protection, orange
    // alarm); grey when every bit of the mark switched off.
    const auto on = std::find_if(mark.events.begin(), mark.events.end(), [](const TrendEvent& e) { return e.on; });
    const QColor color = on == mark.events.end()                     ? QColor(0x7f, 0x8c, 0x8d)
                         : on->source == TrendEventSource::kProtection ? QColor(0xc0, 0x39, 0x2b)
                                                                      : QColor(0xe6, 0x7e, 0x22);
    QPen pen(color, 1, Qt::DashLine);
    painter->setPen(pen);
    painter->drawLine(QPointF(x, area_.top()), QPointF(x, area_.bottom()));
    // A small triangle on the time axis: up for on, down for off.
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    const double b = area_.bottom();
    const QPointF up[3] = {{x, b - 8}, {x - 4, b}, {x + 4, b}};
    const QPointF down[3] = {{x, b}, {x - 4, b - 8}, {x + 4, b - 8}};
    painter->drawPolygon(on != mark.events.end() ? up : down, 3);
    // The caption reads downwards beside the line, where there is room.
    if (x - captionEnd < metrics.height() + 2) continue;
    // The bits of the mark, each named once ("CHG OCP" for on and off a
    // moment apart), the first by its caption and the rest counted.
    QStringList captions;
    for (const TrendEvent& e : mark.events) {
      const QString c = chart_->EventCaption(e);
      if (!captions.contains(c)) captions << c;
    }
    QString caption = captions.front();
    if (captions.size() > 1) caption += QString(" +%1").arg(captions.size() - 1);
    // Turned to read downwards, the text's foot faces the line: it starts a
    // descent and a gap to the right of it, so the dashes never cross it.
    painter->setPen(color.darker(130));
    painter->save();
    painter->translate(x + metrics.descent() + 3, area_.top() + 2);
    painter->rotate(90);
    painter->drawText(QPointF(0, 0), metrics.elidedText(caption, Qt::ElideRight, area_.height() * 0.6));
    painter->restore();
    captionEnd = x;
  }
  painter->restore();
}

void TrendMarksItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
  const int mark = chart_->MarkAt(mapToParent(event->pos()).x());
  if (mark < 0) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(event->screenPos(), chart_->MarkText(chart_->Marks()[static_cast<size_t>(mark)]));
}

void TrendMarksItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) { QToolTip::hideText(); }

// ---- curves ----

// Over the plot area and its grid, under the marks.
TrendCurvesItem::TrendCurvesItem(TrendChart* chart) : TrendPlotOverlay(chart, 500) {}

// Drawn by hand instead of as chart series: a chart series works out the
// outline of its whole line (for the mouse) every time it changes, which
// costs many times the drawing itself. Thin lines are drawn cosmetic.
void TrendCurvesItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (area_.width() < 2 || area_.height() < 2) return;
  painter->save();
  painter->setClipRect(area_);
  const double from = static_cast<double>(chart_->FromMs());
  const double span = std::max(1.0, static_cast<double>(chart_->ToMs() - chart_->FromMs()));
  QPolygonF polygon;
  auto draw = [&](size_t i, const QPen& pen) {
    const std::vector<TrendPoint>& points = chart_->Points(i);
    if (points.empty()) return;
    const QValueAxis* axis = chart_->AxisOf(i);
    const double lo = axis->min();
    const double range = std::max(1e-9, axis->max() - axis->min());
    polygon.resize(static_cast<qsizetype>(points.size()));
    for (size_t k = 0; k < points.size(); ++k) {
      polygon[static_cast<qsizetype>(k)] =
          QPointF(area_.left() + (static_cast<double>(points[k].timeMs) - from) / span * area_.width(),
                  area_.bottom() - (points[k].value - lo) / range * area_.height());
    }
    // A line denser than the pixels is a column of extremes: drawn without
    // smoothing it looks the same and costs a fraction.
    const bool dense = static_cast<double>(polygon.size()) >= area_.width();
    painter->setRenderHint(QPainter::Antialiasing, !dense);
    if (polygon.size() == 1) {
      painter->setPen(pen);
      painter->drawPoint(polygon.front());
    } else if (pen.widthF() > 1) {
      // A wide pen is drawn as the filled outline of the whole line, which
      // costs many times the line itself (over a day of columns, a hundred
      // times); a one-pixel pen stamped across the width looks the same.
      QPen thin(pen);
      thin.setWidthF(1);
      painter->setPen(thin);
      const int across = std::max(1, static_cast<int>(std::lround(pen.widthF())));
      for (int dx = 0; dx < across; ++dx) {
        for (int dy = 0; dy < across; ++dy) {
          const QPointF offset(dx - (across - 1) / 2.0, dy - (across - 1) / 2.0);
          painter->translate(offset);
          painter->drawPolyline(polygon);
          painter->translate(-offset);
        }
      }
    } else {
      painter->setPen(pen);
      painter->drawPolyline(polygon);
    }
  };
  // The spread, dense, as a quiet band from its lowest to its highest value
  // in each pixel column: as a line it jumps by whole millivolts between
  // readings and hides the cells behind hatching. A few readings apart it
  // stays a thin line.
  auto drawBand = [&](size_t i, const QColor& colour) {
    const std::vector<TrendPoint>& points = chart_->Points(i);
    if (points.empty()) return;
    if (static_cast<double>(points.size()) < area_.width()) {
      QColor line = colour;
      line.setAlpha(140);
      QPen pen(line, 1);
      pen.setCosmetic(true);
      draw(i, pen);
      return;
    }
    const QValueAxis* axis = chart_->AxisOf(i);
    const double lo = axis->min();
    const double range = std::max(1e-9, axis->max() - axis->min());
    QPolygonF top, bottom;  // per pixel column: the highest and the lowest value
    for (const TrendPoint& p : points) {
      const double x = std::round(area_.left() + (static_cast<double>(p.timeMs) - from) / span * area_.width());
      const double y = area_.bottom() - (p.value - lo) / range * area_.height();
      if (!top.isEmpty() && top.back().x() == x) {
        top.back().setY(std::min(top.back().y(), y));
        bottom.back().setY(std::max(bottom.back().y(), y));
      } else {
        top << QPointF(x, y);
        bottom << QPointF(x, y);
      }
    }
    // Each edge the extreme of its neighbours too, so a column a millivolt
    // short does not cut a notch into the band.
    constexpr qsizetype kReach = 3;
    QPolygonF band;
    for (qsizetype k = 0; k < top.size(); ++k) {
      double y = top[k].y();
      for (qsizetype j = std::max<qsizetype>(0, k - kReach); j <= std::min(top.size() - 1, k + kReach); ++j)
        y = std::min(y, top[j].y());
      band << QPointF(top[k].x(), y);
    }
    for (qsizetype k = bottom.size() - 1; k >= 0; --k) {
      double y = bottom[k].y();
      for (qsizetype j = std::max<qsizetype>(0, k - kReach); j <= std::min(bottom.size() - 1, k + kReach); ++j)
        y = std::max(y, bottom[j].y());
      band << QPointF(bottom[k].x(), y);
    }
    QColor fill = colour;
    fill.setAlpha(55);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawPolygon(band);
    painter->setBrush(Qt::NoBrush);
  };
  const auto& ids = chart_->SeriesIds();
  // The spread under everything, the cells over it, the rest, and the
  // picked-out cells on top.
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i].kind == TrendSeriesKind::kSpread) drawBand(i, chart_->SeriesOf(i)->pen().color());
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i].kind != TrendSeriesKind::kSpread) draw(i, chart_->SeriesOf(i)->pen());
  const CellExtremes e = chart_->Extremes();
  if (chart_->LowestCellSeries() && e.lowest >= 0) {
    draw(static_cast<size_t>(chart_->SeriesIndexOfCell(e.lowest)), chart_->LowestCellSeries()->pen());
    draw(static_cast<size_t>(chart_->SeriesIndexOfCell(e.highest)), chart_->HighestCellSeries()->pen());
  }
  painter->restore();
}

// ---- chart ----

TrendChart::TrendChart(QGraphicsItem* parent) : QChart(parent) {
  setMargins(QMargins(4, 2, 4, 2));
  layout()->setContentsMargins(0, 0, 0, 0);
  setBackgroundRoundness(0);
  legend()->setAlignment(Qt::AlignTop);
  timeAxis_ = new QCategoryAxis;
  timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  leftAxis_ = new QValueAxis;
  rightAxis_ = new QValueAxis;
  addAxis(timeAxis_, Qt::AlignBottom);
  addAxis(leftAxis_, Qt::AlignLeft);
  addAxis(rightAxis_, Qt::AlignRight);
  rightAxis_->setGridLineVisible(false);  // the left axis's grid serves both
  // The anchors carry no legend entry and draw nothing.
  leftAnchor_ = NewSeries(TrendAxis::kLeft);
  rightAnchor_ = NewSeries(TrendAxis::kRight);
  for (QLineSeries* anchor : {leftAnchor_, rightAnchor_}) {
    anchor->setPen(Qt::NoPen);
    for (QLegendMarker* m : legend()->markers(anchor)) m->setVisible(false);
  }
  curves_ = new TrendCurvesItem(this);
  marksItem_ = new TrendMarksItem(this);
  connect(this, &QChart::plotAreaChanged, this, &TrendChart::OnPlotAreaChanged);
  Rebuild();
}

void TrendChart::SetPanel(TrendPanel panel) {
  if (panel == panel_) return;
  panel_ = panel;
  Rebuild();
  Redraw();
}

void TrendChart::SetLanguage(Language lang) {
  lang_ = lang;
  Relabel();
  marksItem_->update();
}

void TrendChart::Rebuild() {
  for (QLineSeries* s : series_) RemoveLegendSeries(s);
  RemoveLegendSeries(highest_);
  RemoveLegendSeries(lowest_);
  series_.clear();
  ids_.clear();
  data_.clear();
  highest_ = lowest_ = nullptr;
  rightAxis_->setVisible(TrendAxisTitleKey(panel_, TrendAxis::kRight) != nullptr);
  // Labels of one width whatever the range, in the units' usual precision.
  switch (panel_) {
    case TrendPanel::kCells:
      leftAxis_->setLabelFormat("%.3f");
      rightAxis_->setLabelFormat("%.0f");
      break;
    case TrendPanel::kCurrent:
      leftAxis_->setLabelFormat("%.1f");
      rightAxis_->setLabelFormat("%.1f");
      break;
    case TrendPanel::kTemperatures: leftAxis_->setLabelFormat("%.1f"); break;
    case TrendPanel::kSoc: leftAxis_->setLabelFormat("%.0f"); break;
  }
  Relabel();
}

QLineSeries* TrendChart::NewSeries(TrendAxis axis) {
  auto* s = new QLineSeries(this);
  addSeries(s);
  s->attachAxis(timeAxis_);
  s->attachAxis(axis == TrendAxis::kLeft ? leftAxis_ : rightAxis_);
  return s;
}

void TrendChart::Relabel() {
  setTitle(Qs(Tr(TrendPanelTitleKey(panel_), lang_)));
  timeAxis_->setTitleText(Qs(Tr("trend.axis.time", lang_)));
  leftAxis_->setTitleText(Qs(Tr(TrendAxisTitleKey(panel_, TrendAxis::kLeft), lang_)));
  if (const char* right = TrendAxisTitleKey(panel_, TrendAxis::kRight)) rightAxis_->setTitleText(Qs(Tr(right, lang_)));
  NameSeries();
}

void TrendChart::NameSeries() {
  for (size_t i = 0; i < ids_.size(); ++i) {
    const TrendSeriesInfo& info = TrendSeriesInfoOf(ids_[i].kind);
    series_[i]->setName(Qs(TrFill(info.captionKey, lang_, {{"number", ids_[i].index + 1}})));
  }
  if (highest_ && extremes_.highest >= 0) {
    highest_->setName(Qs(TrFill("trend.series.cell_highest", lang_, {{"number", extremes_.highest + 1}})));
    lowest_->setName(Qs(TrFill("trend.series.cell_lowest", lang_, {{"number", extremes_.lowest + 1}})));
  }
}

void TrendChart::ShowWindow(const TrendModel* model, int64_t fromMs, int64_t toMs) {
  model_ = model;
  fromMs_ = fromMs;
  toMs_ = std::max(toMs, fromMs + 1);
  Redraw();
}

void TrendChart::Redraw() {
  const QRectF area = plotArea();
  // Before the first layout the plot area is empty: the chart's width
  // stands in for it.
  pixels_ = area.width() >= 20 ? static_cast<int>(std::lround(area.width()))
                               : std::max(200, static_cast<int>(size().width()) - 120);
  const TrendWindow window{fromMs_, toMs_, pixels_};
  data_.clear();
  if (model_) data_ = DecimatePanel(*model_, panel_, window);

  std::vector<TrendSeriesId> ids;
  ids.reserve(data_.size());
  for (const auto& d : data_) ids.push_back(d.id);
  const bool seriesMade = ids != ids_;
  if (seriesMade) {
    // Another set of series (cells or probes came or went): their legend
    // entries made anew. The curves themselves are drawn by the curves item.
    for (QLineSeries* s : series_) RemoveLegendSeries(s);
    RemoveLegendSeries(highest_);
    RemoveLegendSeries(lowest_);
    series_.clear();
    highest_ = lowest_ = nullptr;
    ids_ = ids;
    size_t numbered = 0;
    for (const auto& id : ids_)
      if (TrendSeriesInfoOf(id.kind).numbered) ++numbered;
    for (const TrendSeriesId& id : ids_) {
      QLineSeries* s = NewSeries(TrendSeriesInfoOf(id.kind).axis);
      QPen pen(SeriesColor(id, numbered));
      pen.setWidthF(id.kind == TrendSeriesKind::kCell || id.kind == TrendSeriesKind::kSpread ? 1.0 : 1.8);
      pen.setCosmetic(true);
      s->setPen(pen);
      series_.push_back(s);
      if (id.kind == TrendSeriesKind::kCell)
        for (QLegendMarker* m : legend()->markers(s)) m->setVisible(false);
    }
    if (panel_ == TrendPanel::kCells && !ids_.empty()) {
      highest_ = NewSeries(TrendAxis::kLeft);
      lowest_ = NewSeries(TrendAxis::kLeft);
      QPen high(kHighestColor, 2.4), low(kLowestColor, 2.4);
      high.setCosmetic(true);
      low.setCosmetic(true);
      highest_->setPen(high);
      lowest_->setPen(low);
    }
  }

  bool anyLeft = false, anyRight = false;
  double leftLo = 0, leftHi = 0, rightLo = 0, rightHi = 0;
  double leftLeast = 0, rightLeast = 0;
  for (const DecimatedSeries& d : data_) {
    if (d.points.empty()) continue;
    const TrendSeriesInfo& info = TrendSeriesInfoOf(d.id.kind);
    bool& any = info.axis == TrendAxis::kLeft ? anyLeft : anyRight;
    double& lo = info.axis == TrendAxis::kLeft ? leftLo : rightLo;
    double& hi = info.axis == TrendAxis::kLeft ? leftHi : rightHi;
    double& least = info.axis == TrendAxis::kLeft ? leftLeast : rightLeast;
    lo = any ? std::min(lo, d.minValue) : d.minValue;
    hi = any ? std::max(hi, d.maxValue) : d.maxValue;
    least = std::max(least, LeastRange(d.id.kind));
    any = true;
  }

  // The cells picked out are those of the latest reading shown.
  const CellExtremes before = extremes_;
  extremes_ = {};
  if (highest_ && model_ && !model_->Empty()) {
    const size_t after = model_->LowerBound(toMs_ + 1);
    extremes_ = LatestCellExtremes(model_->At(after > 0 ? after - 1 : 0));
  }
  // Names change the legend's layout: only when the series or the picked-out cells changed.
  if (seriesMade || before.highest != extremes_.highest || before.lowest != extremes_.lowest) NameSeries();

  PlaceTimeTicks();
  if (panel_ == TrendPanel::kSoc) {
    leftAxis_->setRange(0, 100);
  } else {
    FitAxis(leftAxis_, anyLeft, leftLo, leftHi, anyLeft ? leftLeast : 1.0);
  }
  if (rightAxis_->isVisible()) FitAxis(rightAxis_, anyRight, rightLo, rightHi, anyRight ? rightLeast : 4.0);
  // The axes show only with a series drawn against them: two points at the
  // window's corners, drawn by nobody.
  leftAnchor_->replace({QPointF(static_cast<double>(fromMs_), leftAxis_->min()),
                        QPointF(static_cast<double>(toMs_), leftAxis_->max())});
  rightAnchor_->replace({QPointF(static_cast<double>(fromMs_), rightAxis_->min()),
                         QPointF(static_cast<double>(toMs_), rightAxis_->max())});

  marks_ = model_ ? GroupEvents(*model_, window, kMarkSpacingPx) : std::vector<TrendMark>{};
  marksItem_->Refresh();
  curves_->Refresh();
}

// Ticks at round times, as many as leave room for their labels.
void TrendChart::PlaceTimeTicks() {
  for (const QString& label : timeAxis_->categoriesLabels()) timeAxis_->remove(label);
  timeAxis_->setRange(static_cast<double>(fromMs_), static_cast<double>(toMs_));
  timeAxis_->setStartValue(static_cast<double>(fromMs_) - 1);
  const int64_t offsetMs = static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(fromMs_).offsetFromUtc()) * 1000;
  const TimeTicks ticks = RoundTimeTicks(fromMs_, toMs_, std::clamp(pixels_ / 110 + 1, 3, 10), offsetMs);
  const QString format = TickFormat(TickLabelFor(ticks.stepMs, toMs_ - fromMs_));
  for (const int64_t tick : ticks.timesMs)
    timeAxis_->append(QDateTime::fromMSecsSinceEpoch(tick).toString(format), static_cast<double>(tick));
}

std::vector<int64_t> TrendChart::TimeTicksMs() const {
  std::vector<int64_t> ticks;
  for (const QString& label : timeAxis_->categoriesLabels())
    ticks.push_back(static_cast<int64_t>(std::llround(timeAxis_->endValue(label))));
  return ticks;
}

QStringList TrendChart::TimeTickLabels() const { return timeAxis_->categoriesLabels(); }

const std::vector<TrendPoint>& TrendChart::Points(size_t i) const { return data_[i].points; }

int TrendChart::SeriesIndexOfCell(int cell) const {
  for (size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i].kind == TrendSeriesKind::kCell && ids_[i].index == cell) return static_cast<int>(i);
  return -1;
}

void TrendChart::RemoveLegendSeries(QLineSeries* s) {
  if (!s) return;
  removeSeries(s);
  delete s;
}

void TrendChart::OnPlotAreaChanged(const QRectF&) {
  // Curves and marks follow the plot area. (The decimation does not: a
  // redraw changes the axes' labels and with them the plot area, which must
  // not decimate again.)
  marksItem_->Refresh();
  curves_->Refresh();
}

void TrendChart::resizeEvent(QGraphicsSceneResizeEvent* event) {
  QChart::resizeEvent(event);
  // Another width: decimated again for its columns, once the layout settled.
  if (std::abs(event->newSize().width() - event->oldSize().width()) < 1 || redrawQueued_) return;
  redrawQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    redrawQueued_ = false;
    Redraw();
  });
}

double TrendChart::XOfTime(int64_t timeMs) const {
  const QRectF area = plotArea();
  const double span = static_cast<double>(std::max<int64_t>(toMs_ - fromMs_, 1));
  return area.left() + static_cast<double>(timeMs - fromMs_) / span * area.width();
}

int64_t TrendChart::TimeAtX(double x) const {
  const QRectF area = plotArea();
  if (area.width() <= 0) return fromMs_;
  return fromMs_ + static_cast<int64_t>(std::llround((x - area.left()) / area.width() *
                                                     static_cast<double>(toMs_ - fromMs_)));
}

int TrendChart::MarkAt(double x) const {
  int best = -1;
  double bestDistance = kMarkHoverPx;
  for (size_t i = 0; i < marks_.size(); ++i) {
    const double d = std::abs(XOfTime(marks_[i].timeMs) - x);
    if (d <= bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

QString TrendChart::EventCaption(const TrendEvent& event) const {
  const std::string key =
      std::string(event.source == TrendEventSource::kProtection ? "protect." : "alarm.") + std::to_string(event.bit);
  QString caption = Qs(Tr(key, lang_)).trimmed();
  while (caption.endsWith(':') || caption.endsWith(QChar(0xFF1A))) caption.chop(1);
  return caption;
}

QString TrendChart::MarkText(const TrendMark& mark) const {
  QStringList lines;
  for (const TrendEvent& e : mark.events) {
    if (lines.size() == kMaxTooltipLines) {
      lines << "...";
      break;
    }
    const std::string time =
        QDateTime::fromMSecsSinceEpoch(e.timeMs).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    lines << Qs(TrFill("trend.event.line", lang_,
                       {{"time", time},
                        {"caption", EventCaption(e).toStdString()},
                        {"state", Tr(e.on ? "trend.event.on" : "trend.event.off", lang_)}}));
  }
  return lines.join('\n');
}

// ---- offscreen ----

QImage RenderTrendImage(const TrendModel& model, TrendPanel panel, QSize size, Language lang) {
  QGraphicsScene scene;
  auto* chart = new TrendChart;
  chart->SetLanguage(lang);
  chart->SetPanel(panel);
  scene.addItem(chart);
  chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
  int64_t from = model.FirstTime(), to = model.LastTime();
  if (to - from < 60000) {
    // One reading or a few: a minute around them.
    const int64_t mid = from + (to - from) / 2;
    from = mid - 30000;
    to = mid + 30000;
  }
  chart->ShowWindow(&model, from, to);
  // The layout settles on the event loop; then the series are decimated to
  // the plot area it left.
  QCoreApplication::processEvents();
  chart->Redraw();
  QCoreApplication::processEvents();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return image;
}

namespace {

// Qt's notes about its surroundings (no runtime folder, fonts) mean nothing
// to someone who asked for a picture; only a fatal message is passed on.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

bool RenderTrendPng(const TrendModel& model, TrendPanel panel, int width, int height, Language lang,
                    const std::string& path) {
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) {
    // No display is needed or used.
    qInstallMessageHandler(QuietMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "morvanetools-plot";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
  }
  const QImage image = RenderTrendImage(model, panel, QSize(width, height), lang);
  // Written whole: a failure half-way leaves no half picture under the name.
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  return WriteWholeFile(path, std::string_view(png.constData(), static_cast<size_t>(png.size()))) ==
         WholeFileResult::kWritten;
}

}  // namespace mt::gui
