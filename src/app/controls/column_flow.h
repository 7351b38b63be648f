#pragma once
// A container that lays its widgets out in columns, with as many columns as
// fit the width it is given and the tallest column as short as it can be:
// a widget may go under a later one when that saves height (the columns
// keep the order of adding where it costs nothing). Inside a scroll area it
// turns a wide page into a narrower, taller one instead of clipping it or
// scrolling sideways.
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
  std::vector<int> ColumnSizes() const;
  // The column of each widget, in the order added, as last arranged.
  const std::vector<int>& Placement() const { return placement_; }

 private:
  void Arrange(const std::vector<int>& placement);

  QHBoxLayout* row_;
  std::vector<QWidget*> widgets_;
  std::vector<int> placement_;
};

// The column of each item for columns whose widths (the widest member each,
// plus `spacing` between columns) fit `available`, with the tallest column
// as short as possible; among equals, fewer columns, then the order of the
// items kept best. Items keep their order within a column. One column when
// nothing fits; at most `maxColumns` columns.
std::vector<int> PlaceInColumns(const std::vector<int>& widths, const std::vector<int>& heights, int available,
                                int spacing, int maxColumns = 4);

}  // namespace mt::gui
