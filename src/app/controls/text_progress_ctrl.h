#pragma once
// A progress bar that writes its percentage (or a text of its own) across
// itself in two colours: one over the filled part, one over the rest. It
// repaints only when the filled part's width in pixels changes.
#include <QColor>
#include <QString>
#include <QWidget>

namespace mt::gui {

class TextProgressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit TextProgressCtrl(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);
  void SetPos(int position);
  void OffsetPos(int delta) { SetPos(position_ + delta); }
  void StepIt() { SetPos(position_ + step_); }
  void SetStep(int step) { step_ = step; }
  int Pos() const { return position_; }

  void SetBarColour(const QColor& colour);
  void SetBackgroundColour(const QColor& colour);
  void SetTextColours(const QColor& overBar, const QColor& overBackground);
  void SetShowText(bool show);
  // An empty text shows the percentage.
  void SetText(const QString& text);
  QString Text() const { return text_; }
  // What is written across the bar now.
  QString ShownText() const;
  // Width in pixels of the filled part.
  int BarWidth() const;
  // Repaints requested so far (a bar whose width did not change asks none).
  int RepaintRequests() const { return repaintRequests_; }

  // As tall as its text with a margin, never squashed below that.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Repaint();

  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  int step_ = 1;
  bool showText_ = true;
  QString text_;
  int lastWidth_ = -1;
  int repaintRequests_ = 0;
  QColor bar_;
  QColor background_;
  QColor textOverBar_;
  QColor textOverBackground_;
};

}  // namespace mt::gui
