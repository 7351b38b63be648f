/*
 * Draws a flat progress bar with centred text whose colour switches where the bar ends. SetPos
 * recomputes the filled pixel width and repaints only when it differs from the width cached by
 * Repaint. The other setters always repaint, and paintEvent draws the bar, the rest and the text
 * from the stored state.
 */
#include "app/controls/text_progress_ctrl.h"

#include <QPainter>
#include <QResizeEvent>

#include "core/text/units.h"

namespace mt::gui {

TextProgressCtrl::TextProgressCtrl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bar_ = palette().color(QPalette::Highlight);
  background_ = palette().color(QPalette::Base);
  // The text colours are the bar and background colours swapped, so the text contrasts with both
  // parts.
  textOverBackground_ = palette().color(QPalette::Highlight);
  textOverBar_ = palette().color(QPalette::Base);
}

void TextProgressCtrl::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  Repaint();
}

int TextProgressCtrl::BarWidth() const {
  const int range = maximum_ - minimum_;
  if (range <= 0) return 0;
  const double f = static_cast<double>(position_ - minimum_) / range;
  // Range 0..200 at position 50 on a 300-pixel widget gives 0.25 * 300 = 75 pixels. Positions
  // outside the range clamp to 0 or the full width.
  return std::clamp(static_cast<int>(f * width()), 0, width());
}

void TextProgressCtrl::SetPos(int position) {
  position_ = position;
  if (BarWidth() != lastWidth_) Repaint();
}

void TextProgressCtrl::Repaint() {
  lastWidth_ = BarWidth();
  ++repaintRequests_;
  update();
}

void TextProgressCtrl::SetBarColour(const QColor& colour) {
  bar_ = colour;
  Repaint();
}
void TextProgressCtrl::SetBackgroundColour(const QColor& colour) {
  background_ = colour;
  Repaint();
}
void TextProgressCtrl::SetTextColours(const QColor& overBar, const QColor& overBackground) {
  textOverBar_ = overBar;
  textOverBackground_ = overBackground;
  Repaint();
}
void TextProgressCtrl::SetShowText(bool show) {
  showText_ = show;
  Repaint();
}
void TextProgressCtrl::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Repaint();
}

QSize TextProgressCtrl::sizeHint() const { return {200, fontMetrics().height() + 10}; }
QSize TextProgressCtrl::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance("100 %") + 12, fontMetrics().height() + 6};
}

QString TextProgressCtrl::ShownText() const {
  if (!text_.isEmpty()) return text_;
  const int range = maximum_ - minimum_;
  // In the same example, 50 of 0..200 gives 25. The cast truncates, so 99.9 shows as 99.
  const int percent = range > 0 ? static_cast<int>(static_cast<double>(position_ - minimum_) / range * 100) : 0;
  return QString::fromStdString(PercentText(percent));
}

void TextProgressCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int barWidth = BarWidth();
  const QRect barPart(0, 0, barWidth, height());
  const QRect restPart(barWidth, 0, width() - barWidth, height());
  p.fillRect(barPart, bar_);
  p.fillRect(restPart, background_);
  if (!showText_) return;
  const QString text = ShownText();
  // The text is drawn twice, each time clipped to one part, so a glyph crossing the bar edge
  // changes colour partway.
  p.setClipRect(barPart);
  p.setPen(textOverBar_);
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
  p.setClipRect(restPart);
  p.setPen(textOverBackground_);
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
}

void TextProgressCtrl::resizeEvent(QResizeEvent*) {
  // The next SetPos repaints whatever the width.
  lastWidth_ = -1;
}

}  // namespace mt::gui
