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

#include "app/controls/battery_gauge.h"
#include "app/resources/pictures.h"
#include "app/shell/ui_text.h"
#include "core/monitoring/board_clock.h"
#include "core/monitoring/pack_view.h"

namespace mt::gui {
namespace {

constexpr int kCellColumns = 5;
constexpr int kCellColumnWidths[kCellColumns] = {40, 100, 100, 110, 110};
constexpr int kStartRows = 20;
constexpr int kIndicatorSize = 16;

struct FieldRow {
  const char* captionKey;
  const char* startText;
};
// Captions and start values of the twelve fields, in PackField order.
constexpr FieldRow kFields[kPackFieldCount] = {
    {"pack.voltage", "0.0"},  {"pack.current", "0.0"}, {"pack.avg_cell", "0.0"},
    {"pack.max_cell", "0.0"}, {"pack.min_cell", "0.0"}, {"pack.diff", "0"},
    {"pack.cycles", "0"},     {"pack.fcc", "0"},        {"pack.remain", "0"},
    {"pack.version", ""},     {"pack.date", "2016-01-01"}, {"pack.hardware", ""},
};
constexpr const char* kFetCaptionKeys[2] = {"pack.chg_fet", "pack.dsg_fet"};

QLabel* Lamp(QWidget* parent, const QPixmap& picture) {
  auto* lamp = new QLabel(parent);
  lamp->setPixmap(picture);
  lamp->setFixedSize(kIndicatorSize, kIndicatorSize);
  // A dark lamp leaves its place empty; the captions do not move.
  QSizePolicy policy = lamp->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  lamp->setSizePolicy(policy);
  lamp->hide();
  return lamp;
}

}  // namespace

PackInfoPage::PackInfoPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(12);

  cellList_ = new QTableWidget(kStartRows, kCellColumns, this);
  cellList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  cellList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cellList_->setShowGrid(true);
  cellList_->verticalHeader()->hide();
  QFont listFont = cellList_->font();
  listFont.setPointSizeF(listFont.pointSizeF() * 4 / 3);  // a third larger
  cellList_->setFont(listFont);
  cellList_->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 6);
  int listWidth = 4 + cellList_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < kCellColumns; ++c) listWidth += kCellColumnWidths[c];
  cellList_->setMinimumWidth(listWidth);
  cellList_->setMaximumWidth(listWidth + 40);
  layout->addWidget(cellList_, 3);

  // Summary fields in 14-point Song face where the system has one.
  QFont valueFont;
  valueFont.setFamilies({"SimSun", "NSimSun", "Noto Serif CJK SC", "Noto Sans CJK SC"});
  valueFont.setPointSize(14);
  auto* fields = new QGridLayout;
  fields->setVerticalSpacing(4);
  for (int i = 0; i < kPackFieldCount; ++i) {
    captions_[static_cast<size_t>(i)] = new QLabel(this);
    auto* edit = new QLineEdit(Qs(std::string_view(kFields[i].startText)), this);
    edit->setReadOnly(true);
    edit->setFont(valueFont);
    if (i == static_cast<int>(PackField::kHardwareInfo)) {
      // Room for the board's longest hardware text (31 characters).
      const QString longest(static_cast<int>(kMaxHardwareText), QChar('0'));
      const int width = QFontMetrics(valueFont).horizontalAdvance(longest) + 40;
      edit->setFixedWidth(width);
    } else {
      edit->setMinimumWidth(150);
      edit->setMaximumWidth(200);
    }
    fields_[static_cast<size_t>(i)] = edit;
    fields->addWidget(captions_[static_cast<size_t>(i)], i, 0, Qt::AlignRight);
    fields->addWidget(edit, i, 1);
  }
  for (int f = 0; f < 2; ++f) {
    auto* caption = new QLabel(this);
    captions_[static_cast<size_t>(kPackFieldCount + f)] = caption;
    fetOff_[static_cast<size_t>(f)] = new QLabel(this);
    fetOff_[static_cast<size_t>(f)]->setPixmap(FetOffPicture(26));
    fetOn_[static_cast<size_t>(f)] = new QLabel(this);
    fetOn_[static_cast<size_t>(f)]->setPixmap(FetOnPicture(26));
    fetOn_[static_cast<size_t>(f)]->hide();
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(fetOff_[static_cast<size_t>(f)]);
    pictures->addWidget(fetOn_[static_cast<size_t>(f)]);
    pictures->addStretch();
    fields->addWidget(caption, kPackFieldCount + f, 0, Qt::AlignRight);
    fields->addLayout(pictures, kPackFieldCount + f, 1);
  }
  auto* middle = new QVBoxLayout;
  middle->addLayout(fields);
  middle->addStretch();
  layout->addLayout(middle, 0);

  // Gauge above the protection and alarm indicators.
  auto* right = new QVBoxLayout;
  gauge_ = new BatteryGauge(this);
  gauge_->SetRange(0, 100);
  gauge_->SetPos(100);
  gauge_->setFixedSize(84, 140);
  right->addWidget(gauge_, 0, Qt::AlignHCenter);
  auto* lamps = new QHBoxLayout;
  auto* protections = new QGridLayout;
  protections->setVerticalSpacing(3);
  const QPixmap lit = IndicatorPicture(kIndicatorSize);
  for (int b = 0; b < 16; ++b) {
    protectionCaptions_[static_cast<size_t>(b)] = new QLabel(this);
    protectionLamps_[static_cast<size_t>(b)] = Lamp(this, lit);
    protections->addWidget(protectionCaptions_[static_cast<size_t>(b)], b, 0, Qt::AlignRight);
    protections->addWidget(protectionLamps_[static_cast<size_t>(b)], b, 1);
  }
  auto* alarms = new QGridLayout;
  alarms->setVerticalSpacing(3);
  for (int b = 0; b < 15; ++b) {
    alarmCaptions_[static_cast<size_t>(b)] = new QLabel(this);
    alarmLamps_[static_cast<size_t>(b)] = Lamp(this, lit);
    alarms->addWidget(alarmCaptions_[static_cast<size_t>(b)], b, 0, Qt::AlignRight);
    alarms->addWidget(alarmLamps_[static_cast<size_t>(b)], b, 1);
  }
  protections->setRowStretch(16, 1);
  alarms->setRowStretch(16, 1);
  lamps->addLayout(protections);
  lamps->addSpacing(10);
  lamps->addLayout(alarms);
  right->addLayout(lamps, 1);
  layout->addLayout(right, 0);

  Relabel(0);
}

void PackInfoPage::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape do nothing on this page.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PackInfoPage::Relabel(int lang) {
  QStringList titles;
  for (int c = 0; c < kCellColumns; ++c) titles << Tn("pack.col", c, lang);
  cellList_->setHorizontalHeaderLabels(titles);
  const QFontMetrics fm(cellList_->horizontalHeader()->font());
  for (int c = 0; c < kCellColumns; ++c)
    cellList_->setColumnWidth(c, std::max(kCellColumnWidths[c], fm.horizontalAdvance(titles[c]) + 14));
  for (int i = 0; i < kPackFieldCount; ++i) captions_[static_cast<size_t>(i)]->setText(T(kFields[i].captionKey, lang));
  for (int f = 0; f < 2; ++f) captions_[static_cast<size_t>(kPackFieldCount + f)]->setText(T(kFetCaptionKeys[f], lang));
  for (int b = 0; b < 16; ++b) protectionCaptions_[static_cast<size_t>(b)]->setText(Tn("protect", b, lang));
  for (int b = 0; b < 15; ++b) alarmCaptions_[static_cast<size_t>(b)]->setText(Tn("alarm", b, lang));
}

void PackInfoPage::SetCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = cellList_->item(row, column);
  if (!item) {
    cellList_->setItem(row, column, new QTableWidgetItem(text));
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
    const CellRowView row = MakeCellRow(status, static_cast<size_t>(i));
    SetCell(i, 0, Qs(row.number));
    SetCell(i, 1, Qs(row.voltage));
    SetCell(i, 2, Qs(row.balance));
  }
  for (int i = 0; i < probes; ++i) SetCell(i, 3, Qs(ProbeText(status.ntcTemperature[static_cast<size_t>(i)])));
  const auto other = OtherColumnTexts(status, readRtc);
  for (size_t r = 0; r < other.size(); ++r) SetCell(static_cast<int>(r), 4, Qs(other[r]));
  if (rebuild) cellList_->setUpdatesEnabled(true);

  const bool clockNeedsSetting = step.setClock;

  const bool chargeOn = status.fetStatus & 1;
  const bool dischargeOn = (status.fetStatus >> 1) & 1;
  fetOn_[0]->setVisible(chargeOn);
  fetOff_[0]->setVisible(!chargeOn);
  fetOn_[1]->setVisible(dischargeOn);
  fetOff_[1]->setVisible(!dischargeOn);
  for (int b = 0; b < 16; ++b) protectionLamps_[static_cast<size_t>(b)]->setVisible((status.protectionStatus >> b) & 1);
  for (int b = 0; b < 15; ++b) alarmLamps_[static_cast<size_t>(b)]->setVisible((status.alarmStatus >> b) & 1);

  const QString texts[kPackFieldCount] = {
      Qs(view.totalVoltage),          Qs(view.current),           Qs(view.averageCell),
      Qs(view.highestCell),           Qs(view.lowestCell),        QString::number(view.differenceMv),
      QString::number(view.cycles),   QString::number(view.nominalMah), QString::number(view.remainingMah),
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

bool PackInfoPage::ProtectionLit(int bit) const { return !protectionLamps_[static_cast<size_t>(bit)]->isHidden(); }
bool PackInfoPage::AlarmLit(int bit) const { return !alarmLamps_[static_cast<size_t>(bit)]->isHidden(); }
bool PackInfoPage::ChargeFetShownOn() const { return !fetOn_[0]->isHidden() && fetOff_[0]->isHidden(); }
bool PackInfoPage::DischargeFetShownOn() const { return !fetOn_[1]->isHidden() && fetOff_[1]->isHidden(); }

}  // namespace mt::gui
