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

#include "app/maintenance/page_widgets.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/maintenance/typed_number.h"
#include "core/text/fill.h"
#include "core/text/printf.h"

namespace mt::gui {
namespace {

constexpr int kRowsPerColumn = 8;
constexpr int kCellColumns = static_cast<int>(kMaxCells) / kRowsPerColumn;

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

  // Voltage and temperature: four columns of eight cells, the temperature
  // rows beneath them four to a line; each row its name, the board's
  // reading, the reference and the difference.
  voltageGroup_ = new QGroupBox(this);
  auto* grid = new QGridLayout(voltageGroup_);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(3);
  constexpr int kFieldsPerColumn = 4;
  auto columnAt = [](int column) { return column * (kFieldsPerColumn + 1); };
  for (int column = 0; column < kCellColumns; ++column) {
    for (int h = 0; h < 3; ++h) {
      auto* heading = new QLabel(voltageGroup_);
      heading->setStyleSheet("color: #606878;");
      headings_[static_cast<size_t>(column * 3 + h)] = heading;
      grid->addWidget(heading, 0, columnAt(column) + 1 + h, Qt::AlignLeft | Qt::AlignBottom);
    }
    if (column > 0) grid->setColumnMinimumWidth(columnAt(column) - 1, 12);
  }
  for (size_t n = 0; n < kMaxCells; ++n) {
    const int column = static_cast<int>(n) / kRowsPerColumn;
    const int row = 1 + static_cast<int>(n) % kRowsPerColumn;
    cellNames_[n] = new QLabel(voltageGroup_);
    cellLive_[n] = MakeReadOnlyField(voltageGroup_, "00000mV");
    cellReference_[n] = MakeInputField(voltageGroup_, "000000", cellValidator);
    cellDifference_[n] = MakeDifferenceLabel(voltageGroup_, "+0000");
    grid->addWidget(cellNames_[n], row, columnAt(column));
    grid->addWidget(cellLive_[n], row, columnAt(column) + 1);
    grid->addWidget(cellReference_[n], row, columnAt(column) + 2);
    grid->addWidget(cellDifference_[n], row, columnAt(column) + 3);
    connect(cellReference_[n], &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);
  }
  constexpr int kFirstTemperatureRow = kRowsPerColumn + 2;
  grid->setRowMinimumHeight(kFirstTemperatureRow - 1, 8);
  for (size_t r = 0; r < kCalibrationTemperatureRows; ++r) {
    tempNames_[r] = new QLabel(voltageGroup_);
    tempLive_[r] = MakeReadOnlyField(voltageGroup_, "00000mV");
    tempReference_[r] = MakeInputField(voltageGroup_, "000000", temperatureValidator);
    tempDifference_[r] = MakeDifferenceLabel(voltageGroup_, "+00.0");
    const int row = kFirstTemperatureRow + static_cast<int>(r) / kCellColumns;
    const int column = static_cast<int>(r) % kCellColumns;
    grid->addWidget(tempNames_[r], row, columnAt(column));
    grid->addWidget(tempLive_[r], row, columnAt(column) + 1);
    grid->addWidget(tempReference_[r], row, columnAt(column) + 2);
    grid->addWidget(tempDifference_[r], row, columnAt(column) + 3);
    connect(tempReference_[r], &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);
  }
  calibrate_ = new QPushButton(voltageGroup_);
  calibrate_->setAutoDefault(false);
  const int lastRow = kFirstTemperatureRow + (kCalibrationTemperatureRows - 1) / kCellColumns;
  grid->addWidget(calibrate_, lastRow, columnAt(kCellColumns - 1), 1, kFieldsPerColumn, Qt::AlignRight);
  grid->setColumnStretch(columnAt(kCellColumns), 1);

  // Current: the pack's current now, the idle step, the charge and
  // discharge steps with their references.
  currentGroup_ = new QGroupBox(this);
  auto* current = new QHBoxLayout(currentGroup_);
  actualCurrentLabel_ = new QLabel(currentGroup_);
  actualCurrent_ = MakeReadOnlyField(currentGroup_, "-000000");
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
  current->addWidget(actualCurrentLabel_);
  current->addWidget(actualCurrent_);
  current->addWidget(unitLabels_[0]);
  current->addSpacing(16);
  current->addWidget(idle_);
  current->addSpacing(16);
  current->addWidget(charge_);
  current->addWidget(chargeReference_);
  current->addWidget(unitLabels_[1]);
  current->addWidget(chargeDifference_);
  current->addSpacing(16);
  current->addWidget(discharge_);
  current->addWidget(dischargeReference_);
  current->addWidget(unitLabels_[2]);
  current->addWidget(dischargeDifference_);
  current->addStretch();
  for (QPushButton* b : {idle_, charge_, discharge_}) b->setAutoDefault(false);
  connect(chargeReference_, &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);
  connect(dischargeReference_, &QLineEdit::textChanged, this, &CalibrationPage::ShowDifferences);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(voltageGroup_);
  layout->addWidget(currentGroup_);
  layout->addStretch();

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
  last_ = status;
  for (size_t n = 0; n < kMaxCells; ++n) SetText(cellLive_[n], Qs(CalibrationCellText(status, n)));
  for (size_t i = 0; i < kNtcReferenceRows; ++i) SetText(tempLive_[i], Qs(CalibrationNtcText(status, i)));
  SetText(tempLive_[kCalibrationAirRow], Qs(CalibrationTemperatureText(status.ambientTemperature)));
  SetText(tempLive_[kCalibrationPcbRow], Qs(CalibrationTemperatureText(status.pcbTemperature)));
  SetText(actualCurrent_, QString::number(ActualCurrentMa(status)));
  ShowDifferences();
}

// Reference minus reading, where both are there: what the step will correct.
void CalibrationPage::ShowDifferences() {
  const PackStatus* s = last_ ? &*last_ : nullptr;
  for (size_t n = 0; n < kMaxCells; ++n) {
    QString text;
    bool ok = false;
    const uint32_t ref = cellReference_[n]->text().toUInt(&ok);
    if (s && ok && ref != 0 && ref <= kMaxCellReferenceMv && n < ShownCells(*s))
      text = Qs(Printf("%+d", static_cast<int>(ref) - static_cast<int>(s->cellVoltage[n])));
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
      text = Qs(Printf("%+0.1f", (ref - DeciCelsius(*raw)) * 0.1));
    SetText(tempDifference_[r], text);
  }
  // The current references are magnitudes: the charge step corrects a
  // positive current, the discharge step a negative one.
  auto currentDifference = [&](QLineEdit* field, int sign) {
    bool ok = false;
    const uint32_t ref = field->text().toUInt(&ok);
    if (!s || !ok || ref == 0) return QString();
    return Qs(Printf("%+d", static_cast<int>(ref) - sign * ActualCurrentMa(*s)));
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
  CalibrationReferences refs;
  for (size_t n = 0; n < kMaxCells; ++n) {
    const auto mv = ReadUnsigned(cellReference_[n], cellNames_[n]->text(), kMaxCellReferenceMv);
    if (!mv) return;
    refs.cellMv[n] = *mv;
  }
  for (size_t r = 0; r < kCalibrationTemperatureRows; ++r) {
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
