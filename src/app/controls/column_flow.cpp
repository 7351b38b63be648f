#include "app/controls/column_flow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace mt::gui {

std::vector<int> SplitIntoColumns(const std::vector<int>& widths, const std::vector<int>& heights, int available,
                                  int spacing, int maxColumns) {
  const int n = static_cast<int>(heights.size());
  if (n == 0) return {};
  // Every way to cut the sequence: bit i set = a new column after item i.
  std::vector<int> best = {n};
  int bestHeight = INT_MAX;
  int bestColumns = 0;
  const unsigned cuts = 1u << (n - 1);
  for (unsigned mask = 0; mask < cuts; ++mask) {
    std::vector<int> sizes;
    int width = 0, tallest = 0, columnWidth = 0, columnHeight = 0, count = 0;
    for (int i = 0; i < n; ++i) {
      columnWidth = std::max(columnWidth, widths[static_cast<size_t>(i)]);
      columnHeight += heights[static_cast<size_t>(i)];
      ++count;
      if (i == n - 1 || (mask >> i) & 1u) {
        width += columnWidth + (sizes.empty() ? 0 : spacing);
        tallest = std::max(tallest, columnHeight);
        sizes.push_back(count);
        columnWidth = columnHeight = count = 0;
      }
    }
    const int columns = static_cast<int>(sizes.size());
    if (columns > maxColumns || width > available) continue;
    if (tallest < bestHeight || (tallest == bestHeight && columns < bestColumns)) {
      best = sizes;
      bestHeight = tallest;
      bestColumns = columns;
    }
  }
  return best;
}

ColumnFlow::ColumnFlow(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
}

void ColumnFlow::AddWidget(QWidget* widget) {
  widget->setParent(this);
  widgets_.push_back(widget);
  Arrange({static_cast<int>(widgets_.size())});
}

void ColumnFlow::Reflow(int availableWidth) {
  std::vector<int> widths, heights;
  for (QWidget* w : widgets_) {
    const QSize hint = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
    widths.push_back(hint.width());
    heights.push_back(hint.height() + row_->spacing());
  }
  const QMargins m = contentsMargins();
  const std::vector<int> sizes =
      SplitIntoColumns(widths, heights, availableWidth - m.left() - m.right(), row_->spacing());
  if (sizes != columns_) Arrange(sizes);
}

void ColumnFlow::Arrange(const std::vector<int>& sizes) {
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QLayout* column = item->layout()) {
      while (QLayoutItem* inner = column->takeAt(0)) delete inner;  // widgets stay, children of this
    }
    delete item;
  }
  size_t next = 0;
  for (int size : sizes) {
    auto* column = new QVBoxLayout;
    for (int i = 0; i < size && next < widgets_.size(); ++i) column->addWidget(widgets_[next++]);
    column->addStretch(1);
    row_->addLayout(column);
  }
  row_->addStretch(1);
  columns_ = sizes;
}

}  // namespace mt::gui
