/*
 * Draws a battery pictogram filled from the bottom by the position within the range, with the
 * percentage written on top. BatteryFillShare maps the ratio to a share of the inner height,
 * FilledPixels turns that share into pixels, and paintEvent clips, fills and outlines. The setters
 * store state and ask for a repaint only when something changed.
 */
#include "app/controls/battery_gauge.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace mt::gui {
namespace {

const QColor kFill(70, 240, 20);
const QColor kText(10, 0, 150);
const QColor kBackground(160, 160, 160);
const QColor kStaleFill(196, 200, 196);
const QColor kStaleText(96, 96, 96);

}  // namespace

double BatteryFillShare(double ratio) {
  if (ratio <= 0) return 0;
  if (ratio >= 1) return 1;
  // The two branches meet at ratio 27/28, where both give 0.9, and the second reaches 1 at ratio
  // 1. For example, ratio 0.5 gives 0.5 * 14/15 ≈ 0.467.
  return 28 * ratio <= 27 ? ratio * 14 / 15 : (28 * ratio - 18) / 10;
}

BatteryGauge::BatteryGauge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void BatteryGauge::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  update();
}

void BatteryGauge::SetPos(int position) {
  // Setting the value already shown skips the repaint.
  if (position < minimum_ || position > maximum_ || (position == position_ && hasValue_)) return;
  position_ = position;
  hasValue_ = true;
  update();
}

void BatteryGauge::Clear() {
  if (!hasValue_) return;
  hasValue_ = false;
  position_ = minimum_;
  update();
}

void BatteryGauge::SetStale(bool stale) {
  if (stale == stale_) return;
  stale_ = stale;
  update();
}

int BatteryGauge::FilledPixels() const {
  if (!hasValue_) return 0;
  const int inner = std::max(0, height() - 2);
  const double range = maximum_ - minimum_;
  const double ratio = range > 0 ? position_ / range : 0;
  // A height of 150 leaves 148 inner pixels, so position 50 of 0..100 fills 0.467 * 148 = 69
  // pixels after truncation.
  return static_cast<int>(BatteryFillShare(ratio) * inner);
}

void BatteryGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width();
  const int h = height();
  // Around the pictogram the page shows through.
  p.fillRect(rect(), palette().window());
  const QRect inner(1, 1, std::max(0, w - 2), std::max(0, h - 2));
  // Inside the outline only: the shoulders beside the cap stay page-coloured.
  const QPolygon outline({QPoint(0, h / 10), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w - 1, h / 10),
                          QPoint(2 * w / 3, h / 10), QPoint(2 * w / 3, 0), QPoint(w / 3, 0), QPoint(w / 3, h / 10),
                          QPoint(0, h / 10)});
  p.save();
  QPainterPath clip;
  clip.addPolygon(outline);
  p.setClipPath(clip);
  p.fillRect(inner, hasValue_ ? kBackground : palette().base().color());
  const int filled = FilledPixels();
  // The rect starts `filled` pixels above the inner bottom, so the fill grows upward; zero draws
  // nothing.
  p.fillRect(QRect(inner.left(), inner.bottom() + 1 - filled, inner.width(), filled), stale_ ? kStaleFill : kFill);
  p.restore();
  if (hasValue_) {
    p.setPen(stale_ ? kStaleText : kText);
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, QString::asprintf("%d%%", position_));
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(outline);
}

}  // namespace mt::gui
