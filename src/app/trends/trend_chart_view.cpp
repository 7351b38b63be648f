/*
 * Turns wheel, drag, key and double-click input into window requests. Each zoom or pan works out a
 * new [from, to] from the chart's current window and hands it to Request, which emits
 * WindowRequested; the view never redraws the chart itself. Pixel positions become times through
 * ChartX and the chart's TimeAtX. A drag records its press point and the window at press time, so
 * every move shifts that saved window instead of adding to the last shift.
 */
#include "app/trends/trend_chart_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/trends/trend_chart.h"

namespace mt::gui {

// Qt's own rubber band is off because Shift-drag draws a separate box and turns it into a window
// request. Mouse tracking lets moves with no button held reach the base class, which passes hover
// to the event marks.
TrendChartView::TrendChartView(TrendChart* chart, QWidget* parent) : QChartView(chart, parent), chart_(chart) {
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::NoRubberBand);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(320, 200);
}

// Maps a viewport pixel through the scene into the chart item's own coordinates, which is the x
// this file passes to TimeAtX.
double TrendChartView::ChartX(const QPoint& viewPos) const {
  return chart_->mapFromScene(mapToScene(viewPos)).x();
}

void TrendChartView::Request(int64_t fromMs, int64_t toMs) {
  if (toMs - fromMs < kLeastWindowMs) {
    const int64_t mid = fromMs + (toMs - fromMs) / 2;
    fromMs = mid - kLeastWindowMs / 2;
    toMs = fromMs + kLeastWindowMs;
  }
  emit WindowRequested(fromMs, toMs);
}

// Each side's distance from the anchor is scaled, so the anchor keeps its screen position. For
// example, window 0..100 s with anchor 80 s and factor 0.5 gives 40..90 s.
void TrendChartView::ZoomAround(int64_t anchorMs, double factor) {
  const double from = static_cast<double>(chart_->FromMs());
  const double to = static_cast<double>(chart_->ToMs());
  const double anchor = static_cast<double>(anchorMs);
  Request(static_cast<int64_t>(std::llround(anchor - (anchor - from) * factor)),
          static_cast<int64_t>(std::llround(anchor + (to - anchor) * factor)));
}

// For example, a 60 s window with fraction 0.2 moves 12 s later.
void TrendChartView::PanBy(double fraction) {
  const int64_t shift = static_cast<int64_t>(std::llround(static_cast<double>(chart_->ToMs() - chart_->FromMs()) * fraction));
  Request(chart_->FromMs() + shift, chart_->ToMs() + shift);
}

// One wheel notch is 120 units. A smaller high-resolution delta truncates to 0 steps and is
// swallowed. Each forward notch multiplies the span by 0.8 (two give 0.64), and each backward
// notch divides it by 0.8, always anchored at the time under the pointer.
void TrendChartView::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) {
    event->accept();
    return;
  }
  const double factor = std::pow(0.8, steps);
  ZoomAround(chart_->TimeAtX(ChartX(event->position().toPoint())), factor);
  event->accept();
}

// Other buttons keep the base behaviour. Shift-drag makes the band on first use and reuses it
// afterwards. The band spans the plot area's height and starts zero-wide at the press x.
void TrendChartView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QChartView::mousePressEvent(event);
    return;
  }
  setFocus();
  dragStart_ = event->position().toPoint();
  dragFrom_ = chart_->FromMs();
  dragTo_ = chart_->ToMs();
  if (event->modifiers() & Qt::ShiftModifier) {
    drag_ = Drag::kBox;
    if (!box_) box_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    const QRectF area = chart_->mapRectToScene(chart_->plotArea());
    const QPoint top = mapFromScene(area.topLeft());
    const QPoint bottom = mapFromScene(area.bottomLeft());
    box_->setGeometry(QRect(QPoint(dragStart_.x(), top.y()), QPoint(dragStart_.x(), bottom.y())));
    box_->show();
  } else {
    drag_ = Drag::kPan;
    setCursor(Qt::ClosedHandCursor);
  }
  event->accept();
}

void TrendChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (drag_ == Drag::kPan) {
    const double width = chart_->plotArea().width();
    if (width > 0) {
      // Dragging right shows earlier times. For example, a 60 s window on a 600 px plot dragged
      // 100 px right gives fraction -1/6, so the window moves 10 s earlier.
      const double fraction = -(pos.x() - dragStart_.x()) / width;
      const int64_t shift = static_cast<int64_t>(std::llround(static_cast<double>(dragTo_ - dragFrom_) * fraction));
      Request(dragFrom_ + shift, dragTo_ + shift);
    }
    event->accept();
    return;
  }
  if (drag_ == Drag::kBox && box_) {
    // Only the left and right edges follow the pointer; the band keeps the height set at press.
    QRect r = box_->geometry();
    r.setLeft(std::min(dragStart_.x(), pos.x()));
    r.setRight(std::max(dragStart_.x(), pos.x()));
    box_->setGeometry(r);
    event->accept();
    return;
  }
  QChartView::mouseMoveEvent(event);  // hover over the event marks
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::kNone) {
    QChartView::mouseReleaseEvent(event);
    return;
  }
  if (drag_ == Drag::kBox && box_) {
    box_->hide();
    const int x1 = std::min(dragStart_.x(), event->position().toPoint().x());
    const int x2 = std::max(dragStart_.x(), event->position().toPoint().x());
    // A box under 4 pixels wide counts as a click and requests nothing. Otherwise the times at its
    // two edges become the window.
    if (x2 - x1 >= 4) Request(chart_->TimeAtX(ChartX(QPoint(x1, 0))), chart_->TimeAtX(ChartX(QPoint(x2, 0))));
  }
  // The drag ends whether or not a window was requested.
  drag_ = Drag::kNone;
  unsetCursor();
  event->accept();
}

void TrendChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only signals; the page decides which window "latest" means.
  emit LatestRequested();
  event->accept();
}

void TrendChartView::keyPressEvent(QKeyEvent* event) {
  // Arrows pan a fifth of the span. Up, + and = halve the span around its centre, and Down and -
  // double it. Keys not listed go to the base class and return before being accepted.
  const int64_t centre = chart_->FromMs() + (chart_->ToMs() - chart_->FromMs()) / 2;
  switch (event->key()) {
    case Qt::Key_Left: PanBy(-0.2); break;
    case Qt::Key_Right: PanBy(0.2); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Up: ZoomAround(centre, 0.5); break;
    case Qt::Key_Minus:
    case Qt::Key_Down: ZoomAround(centre, 2.0); break;
    case Qt::Key_Home: emit AllRequested(); break;
    case Qt::Key_End: emit LatestRequested(); break;
    case Qt::Key_Space: emit PauseRequested(); break;
    default: QChartView::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace mt::gui
