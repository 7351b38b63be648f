#include "app/monitoring/parallel_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/shell/ui_text.h"
#include "core/monitoring/parallel_view.h"
#include "core/text/fill.h"
#include "core/text/printf.h"

namespace mt::gui {
namespace {


// Rows as tall as the text needs (the style's default wastes a third of a
// small screen); a scroll bar only where rows are hidden.
QTableWidget* MakeGrid(QWidget* parent, int rows, int columns) {
  auto* grid = new QTableWidget(rows, columns, parent);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setShowGrid(true);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return grid;
}

void Put(QTableWidget* grid, int row, int column, const QString& text, const QString& toolTip = QString(),
         bool number = false) {
  if (row >= grid->rowCount()) return;
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem(text);
    grid->setItem(row, column, item);
  } else if (item->text() != text) {
    item->setText(text);
  }
  const Qt::Alignment alignment = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  if (item->textAlignment() != static_cast<int>(alignment)) item->setTextAlignment(alignment);
  if (item->toolTip() != toolTip) item->setToolTip(toolTip);
}

// A lower-grid column of numbers: right-aligned.
bool LowerNumberColumn(int column) {
  return column == 1 || column == 10 || ParallelLowerColumnQuantity(static_cast<size_t>(column)).has_value();
}

// Lower-grid columns of status words shown by name, their hex in the tooltip.
constexpr int kProtectionColumn = 13;
constexpr int kFetColumn = 15;
constexpr int kAlarmColumn = 16;

const QColor kStaleText(140, 140, 140);

// A catalogue text with its {number} filled in the given fixed format.
QString Numbered(const char* key, Language lang, const char* format, int value) {
  return Qs(TrFill(key, lang, {{"number", Printf(format, value)}}));
}

}  // namespace

ParallelPage::ParallelPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* fields = new QHBoxLayout;
  softwareVersionLabel_ = new QLabel(this);
  chargeVoltageLabel_ = new QLabel(this);
  softwareVersion_ = new QLineEdit(this);
  chargeVoltage_ = new QLineEdit(this);
  for (QLineEdit* edit : {softwareVersion_, chargeVoltage_}) {
    edit->setReadOnly(true);
    edit->setMaximumWidth(120);
  }
  fields->addWidget(softwareVersionLabel_);
  fields->addWidget(softwareVersion_);
  fields->addSpacing(24);
  fields->addWidget(chargeVoltageLabel_);
  fields->addWidget(chargeVoltage_);
  fields->addStretch();
  layout->addLayout(fields);

  // The upper grid shows its eight rows whole; the lower grid takes the
  // rest of the height and scrolls when more packs answer than it shows.
  upper_ = MakeGrid(this, static_cast<int>(kParallelUpperRows), static_cast<int>(kParallelUpperColumns));
  const int rowHeight = upper_->verticalHeader()->defaultSectionSize();
  layout->addWidget(upper_);
  lower_ = MakeGrid(this, static_cast<int>(kParallelLowerRowsAtStart), static_cast<int>(kParallelLowerColumns));
  lower_->setMinimumHeight(rowHeight * 3 + lower_->horizontalHeader()->sizeHint().height());
  layout->addWidget(lower_, 1);
  Relabel(kLangSimplified);
  SetValuesLive(false);  // nothing from a board yet
}

void ParallelPage::SetValuesLive(bool live) {
  live_ = live;
  for (QWidget* widget : std::initializer_list<QWidget*>{upper_, lower_, softwareVersion_, chargeVoltage_}) {
    if (live) {
      widget->setPalette(QPalette());
      continue;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, kStaleText);
    widget->setPalette(palette);
  }
}

// Each column as wide as its heading or its widest text, so the upper grid
// fits a 1024-pixel screen whole.
void ParallelPage::FitColumns() {
  // The upper grid's height: its rows, its headings (taller in Chinese) and
  // a horizontal scroll bar where the screen is narrow.
  const int height = upper_->verticalHeader()->defaultSectionSize() * static_cast<int>(kParallelUpperRows) +
                     upper_->horizontalHeader()->sizeHint().height() +
                     upper_->horizontalScrollBar()->sizeHint().height() + 2 * upper_->frameWidth();
  if (upper_->height() != height || upper_->minimumHeight() != height) upper_->setFixedHeight(height);
  auto fit = [](QTableWidget* grid) {
    const QFontMetrics head(grid->horizontalHeader()->font());
    const QFontMetrics body(grid->font());
    for (int c = 0; c < grid->columnCount(); ++c) {
      int needed = std::max(36, head.horizontalAdvance(grid->horizontalHeaderItem(c)->text()) + 14);
      for (int r = 0; r < grid->rowCount(); ++r)
        if (const QTableWidgetItem* item = grid->item(r, c)) needed = std::max(needed, body.horizontalAdvance(item->text()) + 12);
      if (grid->columnWidth(c) != needed) grid->setColumnWidth(c, needed);
    }
  };
  fit(upper_);
  fit(lower_);
}

void ParallelPage::FillFixedTexts() {
  const Language lang = lang_;
  for (int r = 0; r < static_cast<int>(kParallelUpperRows); ++r) {
    Put(upper_, r, 0, QString::number(r + 1), {}, true);
    Put(upper_, r, 2, QString::number(r + 9), {}, true);
    Put(upper_, r, 4, Tn("parallel.info1", r, lang));
    if (r < 5) Put(upper_, r, 6, Tn("parallel.info2", r, lang));
    Put(upper_, r, 8, T(ParallelFlagKey(static_cast<size_t>(r)), lang));
    Put(upper_, r, 10, Numbered("parallel.slave_row", lang, "%2d", r + 1));
    Put(upper_, r, 12, Numbered("parallel.slave_row", lang, "%2d", r + 9));
  }
}

void ParallelPage::Relabel(Language lang) {
  lang_ = lang;
  // Headings of columns of one quantity name its unit; their cells hold numbers.
  auto withUnit = [](const QString& heading, Quantity quantity) {
    return Qs(HeadingWithUnit(heading.toStdString(), quantity));
  };
  QStringList upperTitles;
  for (int c = 0; c < static_cast<int>(kParallelUpperColumns); ++c) {
    const QString title = Tn("parallel.upper", c, lang_);
    upperTitles << (c == 1 || c == 3 ? withUnit(title, Quantity::kCellVoltage) : title);
  }
  upper_->setHorizontalHeaderLabels(upperTitles);
  QStringList lowerTitles;
  for (int c = 0; c < static_cast<int>(kParallelLowerColumns); ++c) {
    const QString title = c < 17 ? Tn("parallel.lower", c, lang_) : Numbered("parallel.lower.cell", lang_, "%02d", c - 16);
    const auto quantity = ParallelLowerColumnQuantity(static_cast<size_t>(c));
    lowerTitles << (quantity ? withUnit(title, *quantity) : title);
  }
  lower_->setHorizontalHeaderLabels(lowerTitles);
  softwareVersionLabel_->setText(T("parallel.software_version", lang_));
  chargeVoltageLabel_->setText(T("parallel.charge_voltage", lang_));
  FillFixedTexts();
  FitColumns();
  if (last_) ShowParallelSummary(*last_);  // the shown values in the new language
}

void ParallelPage::ShowParallelSummary(const ParallelSummary& summary) {
  if (!last_ || &summary != last_.get()) last_ = std::make_unique<ParallelSummary>(summary);
  const ParallelView view = MakeParallelView(summary);
  // A new presence mask lays the lower grid out again with as many rows as
  // the header declares, or as many as answer when that is more.
  const int rows = static_cast<int>(ParallelLowerRows(view));
  if (summary.PresenceMask() != presenceMask_) {
    presenceMask_ = summary.PresenceMask();
    lower_->clearContents();
    lower_->setRowCount(rows);
  } else if (lower_->rowCount() < rows) {
    lower_->setRowCount(rows);
  }

  chargeVoltage_->setText(Qs(view.chargeVoltage));
  softwareVersion_->setText(Qs(view.softwareVersion));
  for (int i = 0; i < 16; ++i) Put(upper_, i % 8, i < 8 ? 1 : 3, Qs(view.bankCells[static_cast<size_t>(i)]), {}, true);
  for (int r = 0; r < 8; ++r) Put(upper_, r, 5, Qs(view.totals1[static_cast<size_t>(r)]), {}, true);
  for (int r = 0; r < 5; ++r) Put(upper_, r, 7, Qs(view.totals2[static_cast<size_t>(r)]), {}, true);
  const QString yes = T("parallel.yes", lang_);
  const QString online = T("parallel.online", lang_);
  for (int r = 0; r < 8; ++r) Put(upper_, r, 9, view.protectionFlags[static_cast<size_t>(r)] ? yes : " ");
  for (int b = 0; b < 16; ++b) Put(upper_, b % 8, b < 8 ? 11 : 13, view.online[static_cast<size_t>(b)] ? online : " ");

  for (size_t r = 0; r < view.packRows.size(); ++r) {
    const ParallelPackRow& pack = view.packRows[r];
    const int row = static_cast<int>(r);
    Put(lower_, row, 0, Numbered("parallel.pack_label", lang_, "%02d", pack.packNumber));
    for (int c = 1; c < static_cast<int>(kParallelLowerColumns); ++c)
      Put(lower_, row, c, Qs(pack.columns[static_cast<size_t>(c)]), {}, LowerNumberColumn(c));
    const auto& words = summary.packs[static_cast<size_t>(pack.packNumber - 1)];
    Put(lower_, row, kProtectionColumn, Qs(PackProtectionNames(words[29], lang_)), Qs(pack.columns[kProtectionColumn]));
    Put(lower_, row, kFetColumn, Qs(PackFetNames(words[31], lang_)), Qs(pack.columns[kFetColumn]));
    Put(lower_, row, kAlarmColumn, Qs(PackAlarmNames(words[32], lang_)), Qs(pack.columns[kAlarmColumn]));
  }
  FitColumns();
}

}  // namespace mt::gui
