#include "app/maintenance/calibration_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/maintenance/page_widgets.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/text/fill.h"
#include "core/text/printf.h"

namespace mt::gui {
namespace {

constexpr int kRowsPerColumn = 8;
constexpr int kCellColumns = static_cast<int>(kMaxCells) / kRowsPerColumn;
constexpr uint32_t kMaxCellReferenceMv = 0xFFFF;  // the register holds 16 bits

// What a step's job hands back: the current pre-check (charge and discharge
// steps) and the step's result when it ran.
struct StepOutcome {
  bool prechecked = false;
  CurrentPreCheck check;
  bool ran = false;
  CalibrationResult result;
};

QString TemperatureRowName(int row, Language lang) {
  if (row == kCalibrationAirRow) return T("cal.row.air", lang);
  if (row == kCalibrationPcbRow) return T("cal.row.pcb", lang);
  return Qs(TrFill("cal.row.ntc", lang, {{"number", row + 1}}));
}

// The board's raw temperature (0.1 K) in tenths of a degree Celsius.
int TenthsCelsius(uint16_t raw) { return static_cast<int>(raw) - kKelvinOffsetTenths; }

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
  connect(charge_, &QPushButton::clicked, this, [this] { StartCurrent(kCalibrateChargeCurrent); });
  connect(discharge_, &QPushButton::clicked, this, [this] { StartCurrent(kCalibrateDischargeCurrent); });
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
      text = Qs(Printf("%+0.1f", (ref - TenthsCelsius(*raw)) * 0.1));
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
  if (text.isEmpty()) return 0u;
  bool ok = false;
  const qulonglong value = text.toULongLong(&ok);
  if (!ok || value > max) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_),
                Qs(TrFill("param.field.range", lang_, {{"field", name.toStdString()}, {"min", 0}, {"max", max}})));
    field->setFocus();
    field->selectAll();
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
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
  RunStep(kCalibrateVoltageTemperature, refs);
}

void CalibrationPage::StartIdle() {
  if (runner_->IsRunning()) return;
  RunStep(kCalibrateIdleCurrent, {});
}

void CalibrationPage::StartCurrent(int step) {
  if (runner_->IsRunning()) return;
  const bool charging = step == kCalibrateChargeCurrent;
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

void CalibrationPage::RunStep(int step, const CalibrationReferences& refs) {
  const BoardTarget target = target_();
  const uint8_t address = target.address;
  const uint32_t referenceMa = step == kCalibrateChargeCurrent ? refs.chargeMa : refs.dischargeMa;
  auto work = [address, step, refs, referenceMa](PortSession& session, JobContext& ctx) {
    StepOutcome out;
    if (step == kCalibrateChargeCurrent || step == kCalibrateDischargeCurrent) {
      out.prechecked = true;
      out.check = PreCheckCurrentCalibration(session.Link(), address, step, referenceMa, &ctx.Cancel());
      if (out.check.refusal || out.check.cancelled) return out;
    }
    out.ran = true;
    // Cancelled (the window closing), the step leaves the setting mode
    // without storing what it wrote.
    out.result = RunCalibration(session.Link(), address, step, refs, &ctx.Cancel());
    return out;
  };
  runner_->Start(SessionJob(target, kCalibrationPortWaitMs, std::move(work)),
                 [this](SessionResult<StepOutcome> r) {
                   if (r.open != SessionOpen::kOpen) {
                     ShowPortRefusal(this, r.open, kCalibrationPortTexts, lang_);
                   } else if (!r.value.ran) {
                     // The board did not answer the current read (a port or
                     // board failure), or its current rules the step out.
                     const CurrentPreCheck& check = r.value.check;
                     if (!check.cancelled && check.refusal) {
                       MaintenanceMessage m = ErrorMessage(check.refusal, check.failure);
                       if (check.answered) m.titleKey = "title.error_caps";
                       ShowJobMessage(this, m, lang_);
                     }
                   } else {
                     ShowJobMessage(this, CalibrationMessage(r.value.result), lang_);
                   }
                   emit StepEnded();
                 });
}

}  // namespace mt::gui
