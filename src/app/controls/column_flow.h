#pragma once
// A container that lays its widgets out in columns, in the order they were
// added (top to bottom, then left to right), with as many columns as fit the
// width it is given and the heights as even as that order allows. Inside a
// scroll area it turns a wide page into a narrower, taller one instead of
// clipping it or scrolling sideways.
#include <QWidget>
#include <vector>

class QHBoxLayout;

namespace mt::gui {

class ColumnFlow : public QWidget {
  Q_OBJECT

 public:
  explicit ColumnFlow(QWidget* parent = nullptr);

  void AddWidget(QWidget* widget);
  // Arranges the widgets for this width (the container's whole width).
  void Reflow(int availableWidth);
  // Widgets per column, left to right, as last arranged.
  const std::vector<int>& ColumnSizes() const { return columns_; }

 private:
  void Arrange(const std::vector<int>& sizes);

  QHBoxLayout* row_;
  std::vector<QWidget*> widgets_;
  std::vector<int> columns_;
};

// The split of `heights` (in order) into contiguous columns whose widths
// (the widest member each, plus `spacing` between columns) fit `available`,
// with the tallest column as short as possible; one column when nothing
// fits. At most `maxColumns` columns. Returns the count per column.
std::vector<int> SplitIntoColumns(const std::vector<int>& widths, const std::vector<int>& heights, int available,
                                  int spacing, int maxColumns = 4);

}  // namespace mt::gui
