/*
 * Lays widgets out in columns chosen by exhaustive search. PlaceInColumns tries every assignment
 * of items to at most maxColumns columns and keeps the best one that fits the width. Reflow
 * measures the widgets and calls it, and Arrange rebuilds the nested box layouts only when the
 * placement differs from the last one.
 */
#include "app/controls/column_flow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <tuple>

namespace mt::gui {

std::vector<int> PlaceInColumns(const std::vector<int>& widths, const std::vector<int>& heights, int available,
                                int spacing, int maxColumns) {
  const int n = static_cast<int>(heights.size());
  if (n == 0) return {};
  std::vector<int> best(static_cast<size_t>(n), 0);
  // INT_MAX marks that there is no candidate yet; candidates are ranked by the tuple (tallest,
  // columns, disorder) in that order.
  int bestTallest = INT_MAX, bestColumns = INT_MAX, bestDisorder = INT_MAX;
  // Every placement in which column c is first used after column c - 1
  // (each set of columns counted once), up to maxColumns columns.
  std::vector<int> column(static_cast<size_t>(n), 0);
  std::vector<int> height(static_cast<size_t>(maxColumns), 0), width(static_cast<size_t>(maxColumns), 0);
  auto evaluate = [&](int used) {
    // The total width is each column's widest item plus one spacing between neighbouring columns.
    // Disorder counts neighbours whose later item sits in an earlier column.
    int total = spacing * (used - 1), tallest = 0, disorder = 0;
    std::fill(height.begin(), height.end(), 0);
    std::fill(width.begin(), width.end(), 0);
    for (int i = 0; i < n; ++i) {
      const auto c = static_cast<size_t>(column[static_cast<size_t>(i)]);
      height[c] += heights[static_cast<size_t>(i)];
      width[c] = std::max(width[c], widths[static_cast<size_t>(i)]);
      if (i > 0 && column[static_cast<size_t>(i)] < column[static_cast<size_t>(i - 1)]) ++disorder;
    }
    for (int c = 0; c < used; ++c) {
      total += width[static_cast<size_t>(c)];
      tallest = std::max(tallest, height[static_cast<size_t>(c)]);
    }
    if (total > available && used > 1) return;
    // An oversized layout is kept only as the first candidate. That candidate is the all-zero
    // single column the search reaches first, and every other layout is at least as wide, so it is
    // the fallback when nothing fits.
    if (total > available && bestTallest != INT_MAX) return;
    // Strict less keeps the first placement found among ties. Take three items 100 wide and 50
    // high, available 220 and spacing 10. Two columns take 210, so {0,0,1} wins with tallest 100,
    // ahead of {0,1,0} (disorder 1) and {0,1,1} (found later).
    if (std::tie(tallest, used, disorder) < std::tie(bestTallest, bestColumns, bestDisorder)) {
      best = column;
      bestTallest = tallest;
      bestColumns = used;
      bestDisorder = disorder;
    }
  };
  // Depth-first over the items: item i goes into a column already used or
  // the next new one.
  auto place = [&](auto&& self, int i, int used) -> void {
    if (i == n) {
      evaluate(used);
      return;
    }
    // Column c equals used only to open the next new column, so each grouping is tried once; the
    // count of leaves still grows exponentially with the item count.
    for (int c = 0; c <= used && c < maxColumns; ++c) {
      column[static_cast<size_t>(i)] = c;
      self(self, i + 1, std::max(used, c + 1));
    }
  };
  place(place, 0, 0);
  return best;
}

ColumnFlow::ColumnFlow(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
}

void ColumnFlow::AddWidget(QWidget* widget) {
  widget->setParent(this);
  widgets_.push_back(widget);
  Arrange(std::vector<int>(widgets_.size(), 0));
}

std::vector<int> ColumnFlow::ColumnSizes() const {
  std::vector<int> sizes;
  for (int c : placement_) {
    if (static_cast<size_t>(c) >= sizes.size()) sizes.resize(static_cast<size_t>(c) + 1, 0);
    ++sizes[static_cast<size_t>(c)];
  }
  return sizes;
}

void ColumnFlow::Reflow(int availableWidth) {
  std::vector<int> widths, heights;
  for (QWidget* w : widgets_) {
    const QSize hint = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
    widths.push_back(hint.width());
    // Each height carries one spacing, so a column's sum includes the gaps between its widgets.
    heights.push_back(hint.height() + row_->spacing());
  }
  const QMargins m = contentsMargins();
  const std::vector<int> placement =
      PlaceInColumns(widths, heights, availableWidth - m.left() - m.right(), row_->spacing());
  // An unchanged placement leaves the layouts alone, so repeated resizes cost only the search.
  if (placement != placement_) Arrange(placement);
}

void ColumnFlow::Arrange(const std::vector<int>& placement) {
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QLayout* column = item->layout()) {
      while (QLayoutItem* inner = column->takeAt(0)) delete inner;  // widgets stay, children of this
    }
    delete item;
  }
  const int columns = placement.empty() ? 0 : *std::max_element(placement.begin(), placement.end()) + 1;
  for (int c = 0; c < columns; ++c) {
    auto* column = new QVBoxLayout;
    for (size_t i = 0; i < widgets_.size() && i < placement.size(); ++i)
      if (placement[i] == c) column->addWidget(widgets_[i]);
    // The stretches push widgets to the top of each column and columns to the left.
    column->addStretch(1);
    row_->addLayout(column);
  }
  row_->addStretch(1);
  placement_ = placement;
}

}  // namespace mt::gui
