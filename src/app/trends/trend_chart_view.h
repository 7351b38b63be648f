#pragma once
// The trend chart on screen, steered by mouse and keyboard: the wheel
// zooms around the pointer, a drag pans, Shift and a drag zooms to the
// box, a double-click goes back to the chosen window; Left/Right pan, +/-
// zoom, Home shows everything, End the latest, Space pauses. The view only
// asks for a time window; the page decides what is drawn.
#include <QChartView>
#include <QPoint>
#include <cstdint>

class QRubberBand;

namespace mt::gui {

class TrendChart;

class TrendChartView : public QChartView {
  Q_OBJECT

 public:
  explicit TrendChartView(TrendChart* chart, QWidget* parent = nullptr);
  TrendChart* Trend() const { return chart_; }

  // The window zoomed by `factor` (below 1 zooms in) around `anchorMs`.
  void ZoomAround(int64_t anchorMs, double factor);
  // The window moved by `fraction` of its span (positive: later).
  void PanBy(double fraction);

 signals:
  void WindowRequested(qint64 fromMs, qint64 toMs);
  void LatestRequested();
  void AllRequested();
  void PauseRequested();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Request(int64_t fromMs, int64_t toMs);
  double ChartX(const QPoint& viewPos) const;

  TrendChart* chart_;
  enum class Drag { kNone, kPan, kBox } drag_ = Drag::kNone;
  QPoint dragStart_;
  int64_t dragFrom_ = 0;
  int64_t dragTo_ = 0;
  QRubberBand* box_ = nullptr;
};

// The narrowest window zooming goes down to.
inline constexpr int64_t kLeastWindowMs = 10'000;

}  // namespace mt::gui
