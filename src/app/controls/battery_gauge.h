#pragma once
// The state-of-charge gauge: a battery pictogram filled from the bottom in
// proportion to the position, with the percentage written across it.
// Before the first value it is an empty outline with no number; a value no
// longer live (the board stopped answering) is drawn in grey.
#include <QColor>
#include <QWidget>

namespace mt::gui {

// Share of the inner height filled at `ratio` = position / range: up to
// 27/28 of the range the fill stays below the shoulder at 90 % of the height
// (ratio * 14/15); the last part fills the terminal cap; 1 fills it all.
double BatteryFillShare(double ratio);

class BatteryGauge : public QWidget {
  Q_OBJECT

 public:
  explicit BatteryGauge(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);
  // Values outside the range are ignored: the gauge keeps its position.
  void SetPos(int position);
  int Pos() const { return position_; }
  // Back to no value: an empty outline, no percentage.
  void Clear();
  bool HasValue() const { return hasValue_; }
  void SetStale(bool stale);
  bool IsStale() const { return stale_; }
  // Whole pixels of the inner height filled now.
  int FilledPixels() const;

  QSize sizeHint() const override { return {90, 150}; }
  QSize minimumSizeHint() const override { return {50, 80}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  bool hasValue_ = true;
  bool stale_ = false;
};

}  // namespace mt::gui
