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

// Column widths of the two grids (pixels; a heading that needs more gets more).
constexpr int kUpperWidths[kParallelUpperColumns] = {50, 100, 50, 100, 80, 100, 80, 100, 120, 100, 120, 80, 120, 80};
constexpr int kLowerWidths[17] = {50, 50, 50, 50, 50, 80, 50, 50, 80, 80, 60, 50, 50, 60, 60, 60, 60};
constexpr int kLowerCellWidth = 60;

// This page speaks Simplified Chinese in both Chinese interfaces.
Language PageLanguage(Language lang) { return lang == kLangEnglish ? kLangEnglish : kLangSimplified; }

QTableWidget* MakeGrid(QWidget* parent, int rows, int columns) {
  auto* grid = new QTableWidget(rows, columns, parent);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setShowGrid(true);
  grid->verticalHeader()->hide();
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return grid;
}

void Put(QTableWidget* grid, int row, int column, const QString& text, const QString& toolTip = QString()) {
  if (row >= grid->rowCount()) return;
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem(text);
    grid->setItem(row, column, item);
  } else if (item->text() != text) {
    item->setText(text);
  }
  if (item->toolTip() != toolTip) item->setToolTip(toolTip);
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

  upper_ = MakeGrid(this, static_cast<int>(kParallelUpperRows), static_cast<int>(kParallelUpperColumns));
  const int rowHeight = upper_->verticalHeader()->defaultSectionSize();
  upper_->setFixedHeight(rowHeight * static_cast<int>(kParallelUpperRows) + upper_->horizontalHeader()->sizeHint().height() +
                         upper_->horizontalScrollBar()->sizeHint().height() + 6);
  layout->addWidget(upper_);
  lower_ = MakeGrid(this, static_cast<int>(kParallelLowerRowsAtStart), static_cast<int>(kParallelLowerColumns));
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

// Each column as wide as its given width, its heading or its widest text.
void ParallelPage::FitColumns() {
  auto fit = [](QTableWidget* grid, auto baseWidth) {
    const QFontMetrics head(grid->horizontalHeader()->font());
    const QFontMetrics body(grid->font());
    for (int c = 0; c < grid->columnCount(); ++c) {
      int needed = std::max(baseWidth(c), head.horizontalAdvance(grid->horizontalHeaderItem(c)->text()) + 16);
      for (int r = 0; r < grid->rowCount(); ++r)
        if (const QTableWidgetItem* item = grid->item(r, c)) needed = std::max(needed, body.horizontalAdvance(item->text()) + 12);
      if (grid->columnWidth(c) != needed) grid->setColumnWidth(c, needed);
    }
  };
  fit(upper_, [](int c) { return kUpperWidths[c]; });
  fit(lower_, [](int c) { return c < 17 ? kLowerWidths[c] : kLowerCellWidth; });
}

void ParallelPage::FillFixedTexts() {
  const Language lang = lang_;
  for (int r = 0; r < static_cast<int>(kParallelUpperRows); ++r) {
    Put(upper_, r, 0, QString::asprintf("%2d", r + 1));
    Put(upper_, r, 2, QString::asprintf("%2d", r + 9));
    Put(upper_, r, 4, Tn("parallel.info1", r, lang));
    if (r < 5) Put(upper_, r, 6, Tn("parallel.info2", r, lang));
    Put(upper_, r, 8, Tn("parallel.flag", r, lang));
    Put(upper_, r, 10, Numbered("parallel.slave_row", lang, "%2d", r + 1));
    Put(upper_, r, 12, Numbered("parallel.slave_row", lang, "%2d", r + 9));
  }
}

void ParallelPage::Relabel(Language lang) {
  lang_ = PageLanguage(lang);
  QStringList upperTitles;
  for (int c = 0; c < static_cast<int>(kParallelUpperColumns); ++c) upperTitles << Tn("parallel.upper", c, lang_);
  upper_->setHorizontalHeaderLabels(upperTitles);
  QStringList lowerTitles;
  for (int c = 0; c < 17; ++c) lowerTitles << Tn("parallel.lower", c, lang_);
  for (int i = 1; i <= 16; ++i) lowerTitles << Numbered("parallel.lower.cell", lang_, "%02d", i);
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
  for (int i = 0; i < 16; ++i) Put(upper_, i % 8, i < 8 ? 1 : 3, Qs(view.bankCells[static_cast<size_t>(i)]));
  for (int r = 0; r < 8; ++r) Put(upper_, r, 5, Qs(view.totals1[static_cast<size_t>(r)]));
  for (int r = 0; r < 5; ++r) Put(upper_, r, 7, Qs(view.totals2[static_cast<size_t>(r)]));
  const QString yes = T("parallel.yes", lang_);
  const QString online = T("parallel.online", lang_);
  for (int r = 0; r < 8; ++r) Put(upper_, r, 9, view.protectionFlags[static_cast<size_t>(r)] ? yes : " ");
  for (int b = 0; b < 16; ++b) Put(upper_, b % 8, b < 8 ? 11 : 13, view.online[static_cast<size_t>(b)] ? online : " ");

  for (size_t r = 0; r < view.packRows.size(); ++r) {
    const ParallelPackRow& pack = view.packRows[r];
    const int row = static_cast<int>(r);
    Put(lower_, row, 0, Numbered("parallel.pack_label", lang_, "%02d", pack.packNumber));
    for (int c = 1; c < static_cast<int>(kParallelLowerColumns); ++c)
      Put(lower_, row, c, Qs(pack.columns[static_cast<size_t>(c)]));
    const auto& words = summary.packs[static_cast<size_t>(pack.packNumber - 1)];
    Put(lower_, row, kProtectionColumn, Qs(PackProtectionNames(words[29], lang_)), Qs(pack.columns[kProtectionColumn]));
    Put(lower_, row, kFetColumn, Qs(PackFetNames(words[31], lang_)), Qs(pack.columns[kFetColumn]));
    Put(lower_, row, kAlarmColumn, Qs(PackAlarmNames(words[32], lang_)), Qs(pack.columns[kAlarmColumn]));
  }
  FitColumns();
}

}  // namespace mt::gui
