/*
 * Draws the tool's pictures with QPainter into transparent pixmaps, with every coordinate, radius
 * and pen width a fraction of the requested size so each shape scales with it. Blank gives each
 * picture its canvas. FetPicture draws both switch states, and the two public wrappers pick one.
 * The indicator pictures are square. AppIcon draws the battery once per icon size into a single
 * QIcon. No state is shared between calls.
 */
#include "app/resources/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace mt::gui {
namespace {

// A new QPixmap's contents are undefined, so the transparent fill is what lets the corners outside
// rounded shapes show the background.
QPixmap Blank(int w, int h) {
  QPixmap pixmap(w, h);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A switch symbol on a rounded plate: open contact on grey when off, closed
// contact on green when on.
QPixmap FetPicture(int size, bool on) {
  // The plate is twice as wide as high: size 24 gives a 48×24 pixmap.
  const int w = size * 2;
  const int h = size;
  QPixmap pixmap = Blank(w, h);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor plate = on ? QColor(46, 170, 70) : QColor(150, 154, 160);
  p.setPen(QPen(plate.darker(140), 1.5));
  p.setBrush(plate);
  // The 1-pixel inset keeps the 1.5-wide border inside the pixmap. The corner radius is 30% of the
  // height.
  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), h * 0.3, h * 0.3);
  // The pen width is 10% of the height but never under 2: size 40 gives 4, and size 12 gives 2.
  p.setPen(QPen(Qt::white, std::max(2.0, h * 0.1), Qt::SolidLine, Qt::RoundCap));
  const double y = h * 0.62;
  const QPointF left(w * 0.18, y);
  const QPointF pivot(w * 0.38, y);
  const QPointF contact(w * 0.62, y);
  const QPointF right(w * 0.82, y);
  p.drawLine(left, pivot);
  p.drawLine(contact, right);
  // When off, the arm rises from the pivot towards (0.6w, 0.22h) instead of reaching the contact,
  // which leaves the visible gap.
  p.drawLine(pivot, on ? contact : QPointF(w * 0.6, h * 0.22));
  p.setBrush(Qt::white);
  p.drawEllipse(pivot, h * 0.06, h * 0.06);
  p.drawEllipse(contact, h * 0.06, h * 0.06);
  return pixmap;
}

}  // namespace

QPixmap FetOffPicture(int size) { return FetPicture(size, false); }
QPixmap FetOnPicture(int size) { return FetPicture(size, true); }

QPixmap IndicatorPicture(int size) {
  QPixmap pixmap = Blank(size, size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size - 2, size - 2);
  // The highlight sits 15% of the size up and left of the centre, with a radius of 60% of the
  // size.
  QRadialGradient glow(r.center() - QPointF(size * 0.15, size * 0.15), size * 0.6);
  glow.setColorAt(0, QColor(255, 170, 160));
  glow.setColorAt(0.45, QColor(232, 30, 30));
  glow.setColorAt(1, QColor(150, 0, 0));
  p.setPen(QPen(QColor(110, 0, 0), 1));
  p.setBrush(glow);
  p.drawEllipse(r);
  // The mark: a stroke and a dot.
  const double cx = size / 2.0;
  // The round cap is what makes drawPoint below a round dot as wide as the pen.
  p.setPen(QPen(Qt::white, std::max(1.5, size * 0.14), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(cx, size * 0.24), QPointF(cx, size * 0.56));
  p.drawPoint(QPointF(cx, size * 0.76));
  return pixmap;
}

QPixmap IndicatorClearPicture(int size) {
  QPixmap pixmap = Blank(size, size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double pen = std::max(1.2, size * 0.1);
  p.setPen(QPen(QColor(140, 146, 156), pen));
  p.setBrush(Qt::NoBrush);
  // Insetting by the pen width keeps the stroke inside the pixmap: size 20 gives pen 2 and the
  // rect (2,2,16,16).
  p.drawEllipse(QRectF(pen, pen, size - 2 * pen, size - 2 * pen));
  return pixmap;
}

QIcon AppIcon() {
  QIcon icon;
  // Each size is drawn separately rather than scaled, so small icons stay sharp.
  for (int size : {16, 24, 32, 48, 64, 128}) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // A battery standing upright with a lightning bolt.
    const QRectF body(s * 0.22, s * 0.14, s * 0.56, s * 0.82);
    p.setPen(QPen(QColor(20, 40, 120), std::max(1.0, s / 24)));
    p.setBrush(QColor(38, 38, 217));
    // The terminal is drawn before the body so the body covers their overlap.
    p.drawRoundedRect(QRectF(s * 0.38, s * 0.04, s * 0.24, s * 0.12), s * 0.03, s * 0.03);
    p.setBrush(QColor(232, 240, 255));
    p.drawRoundedRect(body, s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 200, 40));
    // The green charge level fills the body's lower part, inset 0.06·s at the sides and bottom and
    // 0.36·s from the top.
    p.drawRoundedRect(body.adjusted(s * 0.06, s * 0.36, -s * 0.06, -s * 0.06), s * 0.04, s * 0.04);
    QPainterPath bolt;
    bolt.moveTo(s * 0.56, s * 0.22);
    bolt.lineTo(s * 0.36, s * 0.58);
    bolt.lineTo(s * 0.50, s * 0.58);
    bolt.lineTo(s * 0.44, s * 0.88);
    bolt.lineTo(s * 0.66, s * 0.48);
    bolt.lineTo(s * 0.52, s * 0.48);
    bolt.closeSubpath();
    p.setBrush(QColor(255, 210, 0));
    p.setPen(QPen(QColor(120, 80, 0), std::max(0.8, s / 48)));
    p.drawPath(bolt);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace mt::gui
