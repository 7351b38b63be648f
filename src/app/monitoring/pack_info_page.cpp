#include "app/monitoring/pack_info_page.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <ctime>
#include <span>

#include "app/controls/battery_gauge.h"
#include "app/resources/pictures.h"
#include "app/shell/ui_text.h"
#include "core/monitoring/board_clock.h"
#include "core/monitoring/pack_display.h"
#include "core/monitoring/pack_view.h"

namespace mt::gui {
namespace {

constexpr int kCellColumns = 5;
// The widest text each column shows.
constexpr const char* kCellColumnSamples[kCellColumns] = {"00", "0.000", "ON", "\u221200.0",
                                                          "0000000  \u221200.0 \u00B0C"};
// Columns of numbers: right-aligned.
constexpr bool kNumberColumn[kCellColumns] = {true, true, false, true, false};
constexpr int kStartRows = 20;
constexpr int kIndicatorSize = 16;

struct FieldRow {
  const char* captionKey;
  const char* startText;
  bool number;  // right-aligned
};
// Captions and start values of the twelve fields, in PackField order.
const FieldRow kFields[kPackFieldCount] = {
    {"pack.voltage", "0.00 V", true},     {"pack.current", "0.00 A", true},   {"pack.avg_cell", "0.000 V", true},
    {"pack.max_cell", "0.000 V", true},   {"pack.min_cell", "0.000 V", true}, {"pack.diff", "0 mV", true},
    {"pack.cycles", "0", true},           {"pack.fcc", "0.00 Ah", true},      {"pack.remain", "0.00 Ah", true},
    {"pack.version", "", false},          {"pack.date", "2016-01-01", false}, {"pack.hardware", "", false},
};
constexpr const char* kFetCaptionKeys[2] = {"pack.chg_fet", "pack.dsg_fet"};

// Greyed values: the text colour of a value no longer live.
const QColor kStaleText(140, 140, 140);

QLabel* Lamp(QWidget* parent) {
  auto* lamp = new QLabel(parent);
  lamp->setFixedSize(kIndicatorSize, kIndicatorSize);
  return lamp;
}

void SetTextColour(QWidget* widget, bool live) {
  if (live) {
    widget->setPalette(QPalette());  // the application's colours again
    return;
  }
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, kStaleText);
  palette.setColor(QPalette::WindowText, kStaleText);
  widget->setPalette(palette);
}

}  // namespace

PackInfoPage::PackInfoPage(QWidget* parent) : QWidget(parent) {
  // The cell list on the left; on the right the summary fields in two
  // columns beside the gauge, and under them the protection and alarm
  // indicators, each set in two columns. Fits a 1024x600 screen; larger
  // screens give the cell list and the fields more room.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(14);

  cellList_ = new QTableWidget(kStartRows, kCellColumns, this);
  cellList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  cellList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cellList_->setShowGrid(true);
  cellList_->verticalHeader()->hide();
  cellList_->horizontalHeader()->setStretchLastSection(true);
  cellList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont listFont = cellList_->font();
  listFont.setPointSizeF(listFont.pointSizeF() * 4 / 3);  // a third larger
  cellList_->setFont(listFont);
  cellList_->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 6);
  layout->addWidget(cellList_, 2);

  // Summary fields in the application's sans-serif face, larger; its
  // figures are of one width, so values that change keep their place.
  QFont valueFont = font();
  valueFont.setPointSizeF(valueFont.pointSizeF() * 1.3);
  const QFontMetrics valueMetrics(valueFont);
  auto* fields = new QGridLayout;
  fields->setVerticalSpacing(4);
  fields->setHorizontalSpacing(6);
  fields->setColumnMinimumWidth(2, 10);
  constexpr int kRowsPerColumn = 6;
  for (int i = 0; i < kPackFieldCount; ++i) {
    captions_[static_cast<size_t>(i)] = new QLabel(this);
    auto* edit = new QLineEdit(Qs(std::string_view(kFields[i].startText)), this);
    edit->setReadOnly(true);
    edit->setFont(valueFont);
    if (kFields[i].number) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields_[static_cast<size_t>(i)] = edit;
    if (i == static_cast<int>(PackField::kHardwareInfo)) {
      // A row of its own, room for the board's longest hardware text.
      const QString longest(static_cast<int>(kMaxHardwareText), QChar('0'));
      edit->setMinimumWidth(valueMetrics.horizontalAdvance(longest) + 16);
      fields->addWidget(captions_[static_cast<size_t>(i)], kRowsPerColumn + 1, 0, Qt::AlignRight);
      fields->addWidget(edit, kRowsPerColumn + 1, 1, 1, 4);
      continue;
    }
    // Room for the widest value a field shows ("2022-03-15", "−100.00 A").
    edit->setMinimumWidth(valueMetrics.horizontalAdvance("\u2212100.00 Ah") + 16);
    edit->setMaximumWidth(260);
    const int row = i % kRowsPerColumn;
    const int column = i < kRowsPerColumn ? 0 : 3;
    fields->addWidget(captions_[static_cast<size_t>(i)], row, column, Qt::AlignRight);
    fields->addWidget(edit, row, column + 1);
  }
  // The two switches share the row under the fields.
  for (int f = 0; f < 2; ++f) {
    auto* caption = new QLabel(this);
    captions_[static_cast<size_t>(kPackFieldCount + f)] = caption;
    fetOff_[static_cast<size_t>(f)] = new QLabel(this);
    fetOff_[static_cast<size_t>(f)]->setPixmap(FetOffPicture(24));
    fetOn_[static_cast<size_t>(f)] = new QLabel(this);
    fetOn_[static_cast<size_t>(f)]->setPixmap(FetOnPicture(24));
    fetOn_[static_cast<size_t>(f)]->hide();
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(fetOff_[static_cast<size_t>(f)]);
    pictures->addWidget(fetOn_[static_cast<size_t>(f)]);
    pictures->addStretch();
    fields->addWidget(caption, kRowsPerColumn, f * 3, Qt::AlignRight);
    fields->addLayout(pictures, kRowsPerColumn, f * 3 + 1);
  }

  gauge_ = new BatteryGauge(this);
  gauge_->SetRange(0, 100);
  gauge_->Clear();  // nothing to show before the first good cycle
  gauge_->setFixedSize(76, 126);
  auto* top = new QHBoxLayout;
  top->addLayout(fields);
  top->addSpacing(12);
  top->addWidget(gauge_, 0, Qt::AlignTop);
  top->addStretch();

  // Indicators: protections (16) and alarms (15), eight to a column.
  auto addLamps = [this](QGridLayout* grid, std::span<QLabel*> captions, std::span<QLabel*> lamps) {
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(5);
    for (size_t b = 0; b < captions.size(); ++b) {
      captions[b] = new QLabel(this);
      lamps[b] = Lamp(this);
      const int row = static_cast<int>(b % 8);
      const int column = static_cast<int>(b / 8) * 3;
      grid->addWidget(captions[b], row, column, Qt::AlignRight);
      grid->addWidget(lamps[b], row, column + 1);
    }
    grid->setColumnMinimumWidth(2, 10);
  };
  auto* protections = new QGridLayout;
  addLamps(protections, protectionCaptions_, protectionLamps_);
  auto* alarms = new QGridLayout;
  addLamps(alarms, alarmCaptions_, alarmLamps_);
  auto* lamps = new QHBoxLayout;
  lamps->addLayout(protections);
  lamps->addSpacing(18);
  lamps->addLayout(alarms);
  lamps->addStretch();

  auto* right = new QVBoxLayout;
  right->setSpacing(12);
  right->addLayout(top);
  right->addLayout(lamps);
  right->addStretch();
  layout->addLayout(right, 3);

  Relabel(kLangSimplified);
  for (int b = 0; b < 16; ++b)
    ShowLamp(protectionLamps_[static_cast<size_t>(b)], protectionCaptions_[static_cast<size_t>(b)], false);
  for (int b = 0; b < 15; ++b) ShowLamp(alarmLamps_[static_cast<size_t>(b)], alarmCaptions_[static_cast<size_t>(b)], false);
  SetValuesLive(false);  // the start values come from no board
}

void PackInfoPage::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape do nothing on this page.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PackInfoPage::Relabel(Language lang) {
  lang_ = lang;
  QStringList titles;
  for (int c = 0; c < kCellColumns; ++c) titles << Qs(CellListTitle(static_cast<size_t>(c), lang));
  cellList_->setHorizontalHeaderLabels(titles);
  // Each column as wide as its heading or its widest value; the list is
  // never narrower than its columns and gives extra room to the last one.
  const QFontMetrics head(cellList_->horizontalHeader()->font());
  const QFontMetrics body(cellList_->font());
  int listWidth = 4 + cellList_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < kCellColumns; ++c) {
    const int width = std::max(body.horizontalAdvance(kCellColumnSamples[c]) + 14, head.horizontalAdvance(titles[c]) + 16);
    cellList_->setColumnWidth(c, width);
    listWidth += width;
  }
  cellList_->setMinimumWidth(listWidth);
  cellList_->setMaximumWidth(listWidth + 220);
  for (int i = 0; i < kPackFieldCount; ++i) captions_[static_cast<size_t>(i)]->setText(T(kFields[i].captionKey, lang));
  for (int f = 0; f < 2; ++f) captions_[static_cast<size_t>(kPackFieldCount + f)]->setText(T(kFetCaptionKeys[f], lang));
  for (int b = 0; b < 16; ++b) protectionCaptions_[static_cast<size_t>(b)]->setText(Tn("protect", b, lang));
  for (int b = 0; b < 15; ++b) alarmCaptions_[static_cast<size_t>(b)]->setText(Tn("alarm", b, lang));
  // The names in the list's last column follow the language.
  if (last_) {
    const auto other = OtherColumnTexts(*last_, lastReadRtc_, lang_);
    for (size_t r = 0; r < other.size() && static_cast<int>(r) < cellList_->rowCount(); ++r)
      SetCell(static_cast<int>(r), 4, Qs(other[r]));
  }
}

void PackInfoPage::SetCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = cellList_->item(row, column);
  if (!item) {
    item = new QTableWidgetItem(text);
    item->setTextAlignment((kNumberColumn[column] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    cellList_->setItem(row, column, item);
  } else if (item->text() != text) {
    item->setText(text);  // only changed cells repaint
  }
}

void PackInfoPage::BuildCellListRows(int rows) {
  cellList_->clearContents();
  cellList_->setRowCount(rows);
  ++rebuilds_;
}

bool PackInfoPage::ShowPackStatus(const PackStatus& status, bool readRtc) {
  if (!last_ || &status != last_.get()) last_ = std::make_unique<PackStatus>(status);
  lastReadRtc_ = readRtc;
  const PackSummaryView view = MakePackSummaryView(status);
  gauge_->SetPos(status.rsoc);

  const int cells = static_cast<int>(ShownCells(status));
  const int probes = status.ntcCount;
  const BoardClockTrigger::Step step = clockTrigger_.Update(status, readRtc, std::time(nullptr));
  const bool rebuild = step.layoutChanged;
  if (rebuild) {
    cellList_->setUpdatesEnabled(false);
    BuildCellListRows(static_cast<int>(CellListRows(status)));
  }
  for (int i = 0; i < cells; ++i) {
    const CellRowView row = MakeCellRow(status, static_cast<size_t>(i), lang_);
    SetCell(i, 0, Qs(row.number));
    SetCell(i, 1, Qs(row.voltage));
    SetCell(i, 2, Qs(row.balance));
  }
  for (int i = 0; i < probes; ++i) SetCell(i, 3, Qs(ProbeText(status.ntcTemperature[static_cast<size_t>(i)])));
  const auto other = OtherColumnTexts(status, readRtc, lang_);
  for (size_t r = 0; r < other.size(); ++r) SetCell(static_cast<int>(r), 4, Qs(other[r]));
  if (rebuild) cellList_->setUpdatesEnabled(true);

  const bool clockNeedsSetting = step.setClock;

  const bool chargeOn = status.fetStatus & 1;
  const bool dischargeOn = (status.fetStatus >> 1) & 1;
  fetOn_[0]->setVisible(chargeOn);
  fetOff_[0]->setVisible(!chargeOn);
  fetOn_[1]->setVisible(dischargeOn);
  fetOff_[1]->setVisible(!dischargeOn);
  for (int b = 0; b < 16; ++b)
    ShowLamp(protectionLamps_[static_cast<size_t>(b)], protectionCaptions_[static_cast<size_t>(b)],
             (status.protectionStatus >> b) & 1);
  for (int b = 0; b < 15; ++b)
    ShowLamp(alarmLamps_[static_cast<size_t>(b)], alarmCaptions_[static_cast<size_t>(b)], (status.alarmStatus >> b) & 1);

  const QString texts[kPackFieldCount] = {
      Qs(view.totalVoltage),          Qs(view.current),           Qs(view.averageCell),
      Qs(view.highestCell),           Qs(view.lowestCell),        Qs(view.difference),
      QString::number(view.cycles),   Qs(view.nominalCapacity),   Qs(view.remainingCapacity),
      Qs(view.softwareVersion),       Qs(view.productionDate),    QString::fromLatin1(view.hardwareInfo.data(), static_cast<qsizetype>(view.hardwareInfo.size())),
  };
  for (int i = 0; i < kPackFieldCount; ++i) {
    QLineEdit* edit = fields_[static_cast<size_t>(i)];
    if (edit->text() != texts[i]) {
      edit->setText(texts[i]);
      edit->setCursorPosition(0);  // a text longer than its field shows its start
    }
  }
  return clockNeedsSetting;
}

// Lit and clear differ in the picture's shape (a filled lamp with a mark, an
// empty ring) and in the caption's weight, not in colour alone.
void PackInfoPage::ShowLamp(QLabel* lamp, QLabel* caption, bool lit) {
  if (lamp->property("lit").isValid() && lamp->property("lit").toBool() == lit) return;
  static const QPixmap kLit = IndicatorPicture(kIndicatorSize);
  static const QPixmap kClear = IndicatorClearPicture(kIndicatorSize);
  lamp->setPixmap(lit ? kLit : kClear);
  lamp->setProperty("lit", lit);
  QFont font = caption->font();
  font.setBold(lit);
  caption->setFont(font);
}

void PackInfoPage::SetValuesLive(bool live) {
  live_ = live;
  for (QLineEdit* edit : fields_) SetTextColour(edit, live);
  SetTextColour(cellList_, live);
  gauge_->SetStale(!live);
  // Pictures drawn disabled are greyed by the style.
  for (auto* lamps : {&fetOff_, &fetOn_})
    for (QLabel* picture : *lamps) picture->setEnabled(live);
  for (QLabel* lamp : protectionLamps_) lamp->setEnabled(live);
  for (QLabel* lamp : alarmLamps_) lamp->setEnabled(live);
}

bool PackInfoPage::ProtectionLit(int bit) const { return protectionLamps_[static_cast<size_t>(bit)]->property("lit").toBool(); }
bool PackInfoPage::AlarmLit(int bit) const { return alarmLamps_[static_cast<size_t>(bit)]->property("lit").toBool(); }
bool PackInfoPage::ChargeFetShownOn() const { return !fetOn_[0]->isHidden() && fetOff_[0]->isHidden(); }
bool PackInfoPage::DischargeFetShownOn() const { return !fetOn_[1]->isHidden() && fetOff_[1]->isHidden(); }

}  // namespace mt::gui
