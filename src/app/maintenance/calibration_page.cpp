#include "app/maintenance/calibration_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/controls/column_flow.h"
#include "app/maintenance/page_widgets.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/maintenance/typed_number.h"
#include "core/text/fill.h"
#include "core/text/printf.h"
#include "core/text/units.h"

namespace mt::gui {
namespace {

// The cell columns hold 8 to 16 rows, as many as the page's height allows.
constexpr int kLeastRowsPerColumn = 8;
constexpr int kMostRowsPerColumn = 16;
// Grid columns of one block: name, reading, reference, difference, gap.
constexpr int kBlockColumns = 5;

// What a step's job hands back: its result and what it reported.
struct StepEnd {
  CalibrationResult result{CalibrationOutcome::kCancelled};
  CalibrationReport report;
};

QString TemperatureRowName(int row, Language lang) {
  if (row == kCalibrationAirRow) return T("cal.row.air", lang);
  if (row == kCalibrationPcbRow) return T("cal.row.pcb", lang);
  return Qs(TrFill("cal.row.ntc", lang, {{"number", row + 1}}));
}

}  // namespace

CalibrationPage::CalibrationPage(TargetSource target, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), runner_(new JobRunner(this)) {
  auto* cellValidator = new QRegularExpressionValidator(QRegularExpression(R"(\d{0,6})"), this);
  auto* temperatureValidator = new QRegularExpressionValidator(QRegularExpression(R"([+-]?\d{0,5}(\.\d{0,3})?)"), this);
  auto* currentValidator = new QRegularExpressionValidator(QRegularExpression(R"(\d{0,7})"), this);

  // Voltage and temperature: the cells in columns, the temperature rows in
  // a column of their own beside them; each row its name, the board's
  // reading, the reference and the difference. Only the pack's cells and
  // probes of the last reading show (all of them before the first); the
  // columns are as tall as the page allows (ArrangeRows).
  voltageGroup_ = new QGroupBox(this);
  rows_ = new QGridLayout(voltageGroup_);
  rows_->setHorizontalSpacing(4);
  rows_->setVerticalSpacing(3);
  for (size_t n = 0; n < kMaxCells; ++n) {
    cellNames_[n] = new QLabel(voltageGroup_);
    cellLive_[n] = MakeReadOnlyField(voltageGroup_, "00000 mV");
    cellReference_[n] = MakeInputField(voltageGroup_, "000000", cellValidator);
    cellDifference_[n] = MakeDifferenceLabel(voltageGroup_, "+0000");
    connect(cellReference_[n], &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);
  }
  for (size_t r = 0; r < kCalibrationTemperatureRows; ++r) {
    tempNames_[r] = new QLabel(voltageGroup_);
    tempLive_[r] = MakeReadOnlyField(voltageGroup_, "\u2212000.0 \u00B0C");
    tempReference_[r] = MakeInputField(voltageGroup_, "000000", temperatureValidator);
    tempDifference_[r] = MakeDifferenceLabel(voltageGroup_, "+00.0");
    connect(tempReference_[r], &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);
  }
  for (auto& heading : headings_) {
    heading = new QLabel(voltageGroup_);
    heading->setStyleSheet("color: #606878;");
  }
  calibrate_ = new QPushButton(voltageGroup_);
  calibrate_->setAutoDefault(false);

  // Current: the pack's current now, the idle step, the charge and
  // discharge steps with their references.
  currentGroup_ = new QGroupBox(this);
  auto* current = new QGridLayout(currentGroup_);
  current->setHorizontalSpacing(6);
  current->setVerticalSpacing(6);
  actualCurrentLabel_ = new QLabel(currentGroup_);
  actualCurrent_ = MakeReadOnlyField(currentGroup_, "\u2212000000 mA");
  idle_ = new QPushButton(currentGroup_);
  charge_ = new QPushButton(currentGroup_);
  discharge_ = new QPushButton(currentGroup_);
  chargeReference_ = MakeInputField(currentGroup_, "0000000", currentValidator);
  dischargeReference_ = MakeInputField(currentGroup_, "0000000", currentValidator);
  chargeReference_->setText("0");
  dischargeReference_->setText("0");
  chargeDifference_ = MakeDifferenceLabel(currentGroup_, "+0000000");
  dischargeDifference_ = MakeDifferenceLabel(currentGroup_, "+0000000");
  for (auto& unit : unitLabels_) unit = new QLabel(currentGroup_);
  unitLabels_[0]->hide();  // the actual current carries its unit
  // One step a row: the pack's current now, the idle step, the charge and
  // discharge steps with their references and differences.
  current->addWidget(actualCurrentLabel_, 0, 0);
  current->addWidget(actualCurrent_, 0, 1, 1, 2);
  current->addWidget(idle_, 1, 0);
  current->addWidget(charge_, 2, 0);
  current->addWidget(chargeReference_, 2, 1);
  current->addWidget(unitLabels_[1], 2, 2);
  current->addWidget(chargeDifference_, 2, 3);
  current->addWidget(discharge_, 3, 0);
  current->addWidget(dischargeReference_, 3, 1);
  current->addWidget(unitLabels_[2], 3, 2);
  current->addWidget(dischargeDifference_, 3, 3);
  current->setRowStretch(4, 1);
  current->setColumnStretch(4, 1);
  for (QPushButton* b : {idle_, charge_, discharge_}) b->setAutoDefault(false);
  connect(chargeReference_, &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);
  connect(dischargeReference_, &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);

  // The two groups side by side where the width allows, else one under the other.
  flow_ = new ColumnFlow(this);
  flow_->AddWidget(voltageGroup_);
  flow_->AddWidget(currentGroup_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(flow_);
  layout->addStretch(1);
  ArrangeRows();

  connect(calibrate_, &QPushButton::clicked, this, &CalibrationPage::StartVoltageTemperature);
  connect(idle_, &QPushButton::clicked, this, &CalibrationPage::StartIdle);
  connect(charge_, &QPushButton::clicked, this, [this] { StartCurrent(CalibrationStep::kChargeCurrent); });
  connect(discharge_, &QPushButton::clicked, this, [this] { StartCurrent(CalibrationStep::kDischargeCurrent); });
  connect(runner_, &JobRunner::Started, this, [this] { SetBusy(true); });
  connect(runner_, &JobRunner::Finished, this, [this] { SetBusy(false); });
  Relabel(kLangSimplified);
}

// The runner (a child) cancels a running step and waits for it: the step
// leaves the setting mode and frees the port before the page is gone.
CalibrationPage::~CalibrationPage() = default;

void CalibrationPage::keyPressEvent(QKeyEvent* event) {
  if (SwallowDialogKey(event)) return;
  QWidget::keyPressEvent(event);
}

void CalibrationPage::Relabel(Language lang) {
  lang_ = lang;
  voltageGroup_->setTitle(T("cal.group.voltage_temperature", lang_));
  currentGroup_->setTitle(T("cal.group.current", lang_));
  actualCurrentLabel_->setText(T("cal.label.actual_current", lang_));
  calibrate_->setText(T("cal.button.calibrate", lang_));
  idle_->setText(T("cal.button.idle", lang_));
  charge_->setText(T("cal.button.charge", lang_));
  discharge_->setText(T("cal.button.discharge", lang_));
  for (size_t i = 0; i < headings_.size(); ++i) headings_[i]->setText(Tn("cal.head", static_cast<int>(i % 3), lang_));
  for (size_t n = 0; n < kMaxCells; ++n) cellNames_[n]->setText(Qs(TrFill("cal.row.cell", lang_, {{"number", n + 1}})));
  for (size_t r = 0; r < kCalibrationTemperatureRows; ++r) tempNames_[r]->setText(TemperatureRowName(static_cast<int>(r), lang_));
  for (QLabel* unit : unitLabels_) unit->setText(T("cal.unit.ma", lang_));
  const QString tip = T("cal.tip.difference", lang_);
  for (QLabel* d : cellDifference_) d->setToolTip(tip);
  for (QLabel* d : tempDifference_) d->setToolTip(tip);
  chargeDifference_->setToolTip(tip);
  dischargeDifference_->setToolTip(tip);
}

void CalibrationPage::ShowCalibrationReadings(const PackStatus& status) {
  const bool newCounts = !last_ || ShownCells(*last_) != ShownCells(status) || last_->ntcCount != status.ntcCount;
  last_ = status;
  if (newCounts) ArrangeRows();
  for (size_t n = 0; n < kMaxCells; ++n) SetText(cellLive_[n], Qs(CalibrationCellText(status, n)));
  for (size_t i = 0; i < kNtcReferenceRows; ++i) SetText(tempLive_[i], Qs(CalibrationNtcText(status, i)));
  SetText(tempLive_[kCalibrationAirRow], Qs(CalibrationTemperatureText(status.ambientTemperature)));
  SetText(tempLive_[kCalibrationPcbRow], Qs(CalibrationTemperatureText(status.pcbTemperature)));
  SetText(actualCurrent_, Qs(FormatQuantity(Quantity::kMilliamps, ActualCurrentMa(status))));
  ShowDifferences();
}

int CalibrationPage::ShownCellRows() const {
  return last_ && ShownCells(*last_) > 0 ? static_cast<int>(ShownCells(*last_)) : static_cast<int>(kMaxCells);
}

int CalibrationPage::ShownProbeRows() const {
  return last_ ? std::min<int>(last_->ntcCount, kCalibrationNtcRows) : kCalibrationNtcRows;
}

int CalibrationPage::RowsPerColumn() const {
  const int rowHeight = cellLive_[0]->sizeHint().height() + rows_->verticalSpacing();
  // The page less its margins, the current group, the group's title, the
  // headings and the button row.
  const int available = height() - 16 - 12 - 3 * rowHeight - 24;
  const int fit = std::clamp(available / std::max(rowHeight, 1), kLeastRowsPerColumn, kMostRowsPerColumn);
  const int cells = ShownCellRows();
  const int columns = (cells + fit - 1) / fit;
  return (cells + columns - 1) / columns;
}

// Lays the shown rows out: the cells in columns of RowsPerColumn() rows,
// the temperature rows (NTC1.., AIR, PCB) in a column after them, the
// calibrate button beneath; the gaps between columns share the width.
// Rows of cells and probes the pack does not have are hidden, and their
// references are not written.
void CalibrationPage::ArrangeRows() {
  const int cells = ShownCellRows();
  const int probes = ShownProbeRows();
  const int perColumn = RowsPerColumn();
  arrangedRows_ = perColumn;
  while (QLayoutItem* item = rows_->takeAt(0)) delete item;  // the widgets stay, children of the group
  for (int c = 0; c < rows_->columnCount(); ++c) {
    rows_->setColumnStretch(c, 0);
    rows_->setColumnMinimumWidth(c, 0);
  }
  for (int r = 0; r < rows_->rowCount(); ++r) rows_->setRowStretch(r, 0);
  auto place = [this](QWidget* name, QWidget* live, QWidget* reference, QWidget* difference, int row, int block,
                      bool shown) {
    const std::array<QWidget*, 4> parts = {name, live, reference, difference};
    for (size_t i = 0; i < parts.size(); ++i) {
      parts[i]->setVisible(shown);
      if (shown) rows_->addWidget(parts[i], row, block * kBlockColumns + static_cast<int>(i));
    }
  };
  const int cellBlocks = (cells + perColumn - 1) / perColumn;
  for (size_t n = 0; n < kMaxCells; ++n) {
    const int i = static_cast<int>(n);
    place(cellNames_[n], cellLive_[n], cellReference_[n], cellDifference_[n], 1 + i % perColumn, i / perColumn,
          i < cells);
  }
  int tempRow = 1;
  for (int r = 0; r < kCalibrationTemperatureRows; ++r) {
    const bool shown = r >= kCalibrationNtcRows || r < probes;
    const size_t at = static_cast<size_t>(r);
    place(tempNames_[at], tempLive_[at], tempReference_[at], tempDifference_[at], tempRow, cellBlocks, shown);
    if (shown) ++tempRow;
  }
  const int blocks = cellBlocks + 1;
  for (size_t h = 0; h < headings_.size(); ++h) {
    const int block = static_cast<int>(h / 3);
    headings_[h]->setVisible(block < blocks);
    if (block < blocks)
      rows_->addWidget(headings_[h], 0, block * kBlockColumns + 1 + static_cast<int>(h % 3), Qt::AlignLeft | Qt::AlignBottom);
  }
  for (int b = 0; b < blocks; ++b) rows_->setColumnMinimumWidth(b * kBlockColumns + kBlockColumns - 1, 16);
  // The button under the rows, at the right: it writes the cells' and the
  // probes' references alike.
  const int buttonRow = std::max(perColumn, tempRow - 1) + 1;
  rows_->addWidget(calibrate_, buttonRow, cellBlocks * kBlockColumns, 1, kBlockColumns - 1, Qt::AlignRight);
  rows_->setRowStretch(buttonRow + 1, 1);
  voltageGroup_->updateGeometry();
  flow_->Reflow(width() - 16);
}

void CalibrationPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (RowsPerColumn() != arrangedRows_) ArrangeRows();
  else flow_->Reflow(width() - 16);
}

// Reference minus reading, where both are there: what the step will correct.
void CalibrationPage::ShowDifferences() {
  const PackStatus* s = last_ ? &*last_ : nullptr;
  for (size_t n = 0; n < kMaxCells; ++n) {
    QString text;
    bool ok = false;
    const uint32_t ref = cellReference_[n]->text().toUInt(&ok);
    if (s && ok && ref != 0 && ref <= kMaxCellReferenceMv && n < ShownCells(*s))
      text = Qs(FormatDifference(Quantity::kMillivolts, static_cast<int>(ref) - static_cast<int>(s->cellVoltage[n])));
    SetText(cellDifference_[n], text);
  }
  for (size_t r = 0; r < kCalibrationTemperatureRows; ++r) {
    QString text;
    int32_t ref = 0;
    const std::string typed = tempReference_[r]->text().toStdString();
    std::optional<uint16_t> raw;
    if (s) {
      if (r == kCalibrationAirRow) raw = s->ambientTemperature;
      else if (r == kCalibrationPcbRow) raw = s->pcbTemperature;
      else if (r < std::min<size_t>(s->ntcCount, kMaxProbes)) raw = s->ntcTemperature[r];
    }
    if (raw && !typed.empty() && ParseReferenceTemperature(typed, ref))
      text = Qs(FormatDifference(Quantity::kTemperature, (ref - DeciCelsius(*raw)) * 0.1));
    SetText(tempDifference_[r], text);
  }
  // The current references are magnitudes: the charge step corrects a
  // positive current, the discharge step a negative one.
  auto currentDifference = [&](QLineEdit* field, int sign) {
    bool ok = false;
    const uint32_t ref = field->text().toUInt(&ok);
    if (!s || !ok || ref == 0) return QString();
    return Qs(FormatDifference(Quantity::kMilliamps, static_cast<int>(ref) - sign * ActualCurrentMa(*s)));
  };
  SetText(chargeDifference_, currentDifference(chargeReference_, 1));
  SetText(dischargeDifference_, currentDifference(dischargeReference_, -1));
}

void CalibrationPage::SetBusy(bool busy) {
  for (QPushButton* b : {calibrate_, idle_, charge_, discharge_}) b->setEnabled(!busy);
}

std::optional<uint32_t> CalibrationPage::ReadUnsigned(QLineEdit* field, const QString& name, uint32_t max) {
  const QString text = field->text().trimmed();
  if (text.isEmpty()) return 0u;  // no reference
  uint32_t value = 0;
  if (!ParseTypedNumber(text.toStdString(), max, value)) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_), Qs(TypedNumberRefusal(name.toStdString(), max, lang_)));
    field->setFocus();
    field->selectAll();
    return std::nullopt;
  }
  return value;
}

void CalibrationPage::StartVoltageTemperature() {
  if (runner_->IsRunning()) return;
  // Only the rows shown: a reference left in a row of a cell or probe the
  // pack does not have is not written.
  CalibrationReferences refs;
  for (size_t n = 0; n < static_cast<size_t>(ShownCellRows()); ++n) {
    const auto mv = ReadUnsigned(cellReference_[n], cellNames_[n]->text(), kMaxCellReferenceMv);
    if (!mv) return;
    refs.cellMv[n] = *mv;
  }
  for (size_t r = 0; r < kCalibrationTemperatureRows; ++r) {
    if (r < kCalibrationNtcRows && static_cast<int>(r) >= ShownProbeRows()) continue;
    const std::string typed = tempReference_[r]->text().trimmed().toStdString();
    if (typed.empty()) continue;  // an empty field is not written; one holding 0 is
    int32_t tenths = 0;
    if (!ParseReferenceTemperature(typed, tenths)) {
      ShowMessage(this, QMessageBox::Critical, T("title.error", lang_),
                  Qs(TrFill("param.field.not_decimal", lang_, {{"field", tempNames_[r]->text().toStdString()}})));
      tempReference_[r]->setFocus();
      tempReference_[r]->selectAll();
      return;
    }
    if (r == kCalibrationAirRow) refs.ambientTenths = tenths;
    else if (r == kCalibrationPcbRow) refs.pcbTenths = tenths;
    else refs.ntcTenths[r] = tenths;
  }
  RunStep(CalibrationStep::kVoltageTemperature, refs);
}

void CalibrationPage::StartIdle() {
  if (runner_->IsRunning()) return;
  RunStep(CalibrationStep::kIdleCurrent, {});
}

void CalibrationPage::StartCurrent(CalibrationStep step) {
  if (runner_->IsRunning()) return;
  const bool charging = step == CalibrationStep::kChargeCurrent;
  QLineEdit* field = charging ? chargeReference_ : dischargeReference_;
  const auto ma = ReadUnsigned(field, (charging ? charge_ : discharge_)->text(), kMaxReferenceCurrentMa);
  if (!ma) return;
  // The reference first, before any traffic; the pack's present current is
  // read by the step itself.
  if (const char* refusal = CheckCurrentReference(step, *ma)) {
    ShowKeyMessage(this, QMessageBox::Critical, "title.error_caps", refusal, lang_);
    return;
  }
  CalibrationReferences refs;
  if (charging) refs.chargeMa = *ma;
  else refs.dischargeMa = *ma;
  RunStep(step, refs);
}

void CalibrationPage::RunStep(CalibrationStep step, const CalibrationReferences& refs) {
  const BoardTarget target = target_();
  // The step reads the pack's present current first when it is a current
  // step; cancelled (the window closing), it leaves the setting mode
  // without storing what it wrote.
  runner_->Start(
      [target, step, refs](JobContext& ctx) {
        StepEnd end;
        end.result = CalibrateBoard(SessionFor(BoardJobKind::kCalibration, target.link), target.address, step, refs,
                                    ctx.Hooks(), &end.report);
        return end;
      },
      [this, step](const StepEnd& end) {
        const bool idleWithCurrent = step == CalibrationStep::kIdleCurrent &&
                                     end.result.outcome == CalibrationOutcome::kRefused && end.report.currentRead;
        if (idleWithCurrent) {
          // A load or charger on the pack: its current would become the
          // zero. The technician decides; asked once this job has ended, so
          // the step can run again.
          const int actualMa = end.report.actualCurrentMa;
          QTimer::singleShot(0, this, [this, actualMa] {
            if (AskQuestion(this, T("confirm.title", lang_),
                            Qs(IdleCurrentText(actualMa, lang_)) + "\n" + T("cal.idle_confirm", lang_),
                            T("confirm.yes", lang_), T("confirm.no", lang_))) {
              CalibrationReferences accepted;
              accepted.currentAtZeroAccepted = true;
              RunStep(CalibrationStep::kIdleCurrent, accepted);
            }
          });
          emit StepEnded();
          return;
        }
        ShowJobEnd(this, CalibrationMessage(end.result, end.report), end.result, lang_);
        emit StepEnded();
      });
}

}  // namespace mt::gui
