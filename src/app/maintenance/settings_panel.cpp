/*
 * Board settings widget with three groups: hour count and passwords, inverter protocols, and
 * inverter limits. Each of the seven buttons runs a Start method that first checks its input on
 * the window thread, showing a refusal and starting nothing if the check fails. Otherwise it calls
 * Run, which gives the work to the panel's single JobRunner on a settings session and later calls
 * a done callback with the result and any value the work filled in. Because one runner serves all
 * buttons, SetBusy disables every button while a job runs, and each Start method also returns
 * early if the runner is busy. Password texts travel as SecretText, and plain copies are wiped
 * after use.
 */
#include "app/maintenance/settings_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/maintenance/page_widgets.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/typed_number.h"
#include "core/text/fill.h"

namespace mt::gui {
namespace {

// The length limit comes from kPasswordLength, so the board never gets a longer password from this
// field.
QLineEdit* MakePasswordField(QWidget* parent) {
  auto* field = MakeInputField(parent, "MMMMMMMM");
  field->setEchoMode(QLineEdit::Password);
  field->setMaxLength(static_cast<int>(kPasswordLength));
  // Nothing typed here goes to the clipboard or an input method's memory.
  field->setContextMenuPolicy(Qt::NoContextMenu);
  field->setAttribute(Qt::WA_InputMethodEnabled, false);
  return field;
}

// Every button of the panel is made here, so none of them acts as an auto-default button.
QPushButton* MakeButton(QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setAutoDefault(false);
  return button;
}

// The protocol outcome texts end lines with CR LF.
QString Lines(const std::string& text) {
  // For example, "RS485: A\r\nCAN: B\r\n" becomes "RS485: A\nCAN: B" once the line ends are
  // converted and the trailing newline is trimmed.
  QString lines = Qs(text);
  lines.replace("\r\n", "\n");
  return lines.trimmed();
}

}  // namespace

SettingsPanel::SettingsPanel(TargetSource target, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), runner_(new JobRunner(this)) {
  // Up to six digits. An empty or partial text still passes, so ParseTypedNumber does the real
  // check. The same validator also guards the two current fields.
  auto* hoursValidator = new QRegularExpressionValidator(QRegularExpression(R"(\d{0,6})"), this);
  // Up to five whole digits with an optional point and up to three decimals: "54.6", "43" and
  // "54." are accepted while typing.
  auto* voltageValidator = new QRegularExpressionValidator(QRegularExpression(R"(\d{0,5}(\.\d{0,3})?)"), this);

  // Hour count and passwords.
  timeGroup_ = new QGroupBox(this);
  auto* time = new QGridLayout(timeGroup_);
  setTime_ = MakeButton(timeGroup_);
  readTime_ = MakeButton(timeGroup_);
  setPasswords_ = MakeButton(timeGroup_);
  hoursToSet_ = MakeInputField(timeGroup_, "0000000", hoursValidator);
  hoursToSet_->setText("0");
  hoursRead_ = MakeReadOnlyField(timeGroup_, "0000000");
  hoursRead_->setText("0");
  timePassword_ = MakePasswordField(timeGroup_);
  timePasswordLabel_ = new QLabel(timeGroup_);
  for (auto& unit : hourUnits_) unit = new QLabel(timeGroup_);
  time->addWidget(setTime_, 0, 0);
  time->addWidget(hoursToSet_, 0, 1);
  time->addWidget(hourUnits_[0], 0, 2);
  time->addWidget(timePasswordLabel_, 0, 3, Qt::AlignRight);
  time->addWidget(timePassword_, 0, 4);
  time->addWidget(readTime_, 1, 0);
  time->addWidget(hoursRead_, 1, 1);
  time->addWidget(hourUnits_[1], 1, 2);
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    passwordLabels_[i] = new QLabel(timeGroup_);
    passwords_[i] = MakePasswordField(timeGroup_);
    // The authority password on its own line, then passwords 1 to 5 two to a line.
    const int row = i == 0 ? 2 : 3 + static_cast<int>(i - 1) / 2;
    // With six passwords: 1 goes to row 3, column 0; 2 to row 3, column 3; 3 to row 4, column 0; 4
    // to row 4, column 3; 5 to row 5, column 0. This leaves row 5, columns 3 and 4, free for the
    // set button.
    const int column = i == 0 ? 3 : 3 * (static_cast<int>(i - 1) % 2);
    if (i == 0) {
      // The authority password's caption spans columns 0 and 1 and its field columns 2 and 3, so
      // it does not use the column computed above.
      time->addWidget(passwordLabels_[i], row, 0, 1, 2, Qt::AlignRight);
      time->addWidget(passwords_[i], row, 2, 1, 2);
    } else {
      time->addWidget(passwordLabels_[i], row, column, Qt::AlignRight);
      time->addWidget(passwords_[i], row, column + 1, 1, 2);
    }
  }
  time->addWidget(setPasswords_, 5, 3, 1, 2, Qt::AlignRight);
  // Column 5 stretches and keeps the groups' fields at their natural width on the left.
  time->setColumnStretch(5, 1);

  // Inverter protocols.
  protocolGroup_ = new QGroupBox(this);
  auto* protocol = new QGridLayout(protocolGroup_);
  rs485Label_ = new QLabel(protocolGroup_);
  canLabel_ = new QLabel(protocolGroup_);
  rs485_ = new QComboBox(protocolGroup_);
  can_ = new QComboBox(protocolGroup_);
  // Items start empty. Relabel fills the texts, and an item's index is the protocol's index in
  // Rs485Protocols() or CanProtocols(); the protocol jobs send and receive these indices.
  for (size_t i = 0; i < Rs485Protocols().size(); ++i) rs485_->addItem(QString());
  for (size_t i = 0; i < CanProtocols().size(); ++i) can_->addItem(QString());
  rs485_->setCurrentIndex(0);
  can_->setCurrentIndex(0);
  readProtocols_ = MakeButton(protocolGroup_);
  setProtocols_ = MakeButton(protocolGroup_);
  protocol->addWidget(rs485Label_, 0, 0);
  protocol->addWidget(rs485_, 0, 1);
  protocol->addWidget(readProtocols_, 0, 2);
  protocol->addWidget(canLabel_, 1, 0);
  protocol->addWidget(can_, 1, 1);
  protocol->addWidget(setProtocols_, 1, 2);
  protocol->setColumnStretch(3, 1);

  // Inverter limits.
  inverterGroup_ = new QGroupBox(this);
  auto* inverter = new QGridLayout(inverterGroup_);
  chargeVoltage_ = MakeInputField(inverterGroup_, "000000", voltageValidator);
  chargeCurrent_ = MakeInputField(inverterGroup_, "000000", hoursValidator);
  cutoffVoltage_ = MakeInputField(inverterGroup_, "000000", voltageValidator);
  dischargeCurrent_ = MakeInputField(inverterGroup_, "000000", hoursValidator);
  // These values show until a read replaces them and are what Set sends if nothing is read or
  // typed.
  chargeVoltage_->setText("54.6");
  chargeCurrent_->setText("100");
  cutoffVoltage_->setText("43");
  dischargeCurrent_->setText("100");
  const std::array<QLineEdit*, 4> limitFields = {chargeVoltage_, chargeCurrent_, cutoffVoltage_, dischargeCurrent_};
  // Row i/2 and column 3·(i%2) put the charge voltage at (0,0), charge current at (0,3), cutoff
  // voltage at (1,0) and discharge current at (1,3). Even indices are voltages and odd ones
  // currents, which Relabel and StartSetInverter rely on.
  for (size_t i = 0; i < limitFields.size(); ++i) {
    limitLabels_[i] = new QLabel(inverterGroup_);
    limitUnits_[i] = new QLabel(inverterGroup_);
    const int row = static_cast<int>(i) / 2;
    const int column = 3 * (static_cast<int>(i) % 2);
    inverter->addWidget(limitLabels_[i], row, column, Qt::AlignRight);
    auto* field = new QHBoxLayout;
    field->addWidget(limitFields[i]);
    field->addWidget(limitUnits_[i]);
    inverter->addLayout(field, row, column + 1);
  }
  readInverter_ = MakeButton(inverterGroup_);
  setInverter_ = MakeButton(inverterGroup_);
  auto* inverterButtons = new QHBoxLayout;
  inverterButtons->addStretch();
  inverterButtons->addWidget(readInverter_);
  inverterButtons->addWidget(setInverter_);
  // The button row spans columns 0 to 4, and the leading stretch pushes both buttons to the right.
  inverter->addLayout(inverterButtons, 2, 0, 1, 5);
  inverter->setColumnStretch(2, 1);
  inverter->setColumnStretch(5, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(timeGroup_);
  layout->addWidget(protocolGroup_);
  layout->addWidget(inverterGroup_);
  layout->addStretch();

  connect(setTime_, &QPushButton::clicked, this, &SettingsPanel::StartSetTime);
  connect(readTime_, &QPushButton::clicked, this, &SettingsPanel::StartReadTime);
  connect(setPasswords_, &QPushButton::clicked, this, &SettingsPanel::StartSetPasswords);
  connect(readProtocols_, &QPushButton::clicked, this, &SettingsPanel::StartReadProtocols);
  connect(setProtocols_, &QPushButton::clicked, this, &SettingsPanel::StartSetProtocols);
  connect(readInverter_, &QPushButton::clicked, this, &SettingsPanel::StartReadInverter);
  connect(setInverter_, &QPushButton::clicked, this, &SettingsPanel::StartSetInverter);
  // Started and Finished bracket each job, so buttons are disabled exactly while the shared runner
  // is busy.
  connect(runner_, &JobRunner::Started, this, [this] { SetBusy(true); });
  connect(runner_, &JobRunner::Finished, this, [this] { SetBusy(false); });
  // Every text is set here rather than at creation, so construction and a later language change
  // use the same code.
  Relabel(kLangSimplified);
}

// The runner (a child) waits for a running job before the panel is gone.
SettingsPanel::~SettingsPanel() = default;

// Combo box entries keep their indices and only their texts change, so the current protocol
// selection survives a language change.
void SettingsPanel::Relabel(Language lang) {
  lang_ = lang;
  timeGroup_->setTitle(T("settings.group.time", lang_));
  protocolGroup_->setTitle(T("settings.group.protocol", lang_));
  inverterGroup_->setTitle(T("settings.group.inverter", lang_));
  setTime_->setText(T("settings.button.set_time", lang_));
  readTime_->setText(T("settings.button.read_time", lang_));
  setPasswords_->setText(T("settings.button.set_passwords", lang_));
  timePasswordLabel_->setText(T("settings.label.time_password", lang_));
  for (QLabel* unit : hourUnits_) unit->setText(T("settings.unit.hours", lang_));
  // Tn gets the password's index, so index 0 can read as the authority password and 1 to 5 as the
  // numbered ones.
  for (size_t i = 0; i < kBoardPasswords; ++i) passwordLabels_[i]->setText(Tn("settings.label.password", static_cast<int>(i), lang_));
  rs485Label_->setText(T("settings.label.rs485", lang_));
  canLabel_->setText(T("settings.label.can", lang_));
  for (size_t i = 0; i < Rs485Protocols().size(); ++i) rs485_->setItemText(static_cast<int>(i), T(Rs485Protocols()[i], lang_));
  for (size_t i = 0; i < CanProtocols().size(); ++i) can_->setItemText(static_cast<int>(i), T(CanProtocols()[i], lang_));
  for (QPushButton* read : {readProtocols_, readInverter_}) read->setText(T("settings.button.read", lang_));
  for (QPushButton* set : {setProtocols_, setInverter_}) set->setText(T("settings.button.set", lang_));
  const char* labels[4] = {"settings.label.charge_voltage", "settings.label.charge_current",
                           "settings.label.cutoff_voltage", "settings.label.discharge_current"};
  for (size_t i = 0; i < 4; ++i) {
    limitLabels_[i]->setText(T(labels[i], lang_));
    // Even indices take the volt unit and odd ones the amp unit, matching the field order in the
    // constructor.
    limitUnits_[i]->setText(T(i % 2 == 0 ? "settings.unit.volt" : "settings.unit.amp", lang_));
  }
}

// All seven buttons are listed, because the single runner can take only one job at a time.
void SettingsPanel::SetBusy(bool busy) {
  for (QPushButton* b : {setTime_, readTime_, setPasswords_, readProtocols_, setProtocols_, readInverter_, setInverter_})
    b->setEnabled(!busy);
}

template <typename Extra, typename Work, typename Done>
void SettingsPanel::Run(SettingsJob job, Extra extra, Work work, Done done) {
  // The target is taken when the job starts. The worker captures it by value and never calls
  // target_.
  const BoardTarget target = target_();
  // End carries the result and the job's own value from the worker to the done callback.
  struct End {
    SettingsResult result{SettingsOutcome::kCancelled};
    Extra extra;
  };
  runner_->Start(
      [target, extra = std::move(extra), work = std::move(work)](JobContext& ctx) mutable {
        // extra is moved into End, and work fills end.extra by reference. For example,
        // StartReadTime passes the shown hours, and the read overwrites them only if it stores a
        // value.
        End end{SettingsResult{SettingsOutcome::kCancelled}, std::move(extra)};
        end.result = RunBoardJob<SettingsOutcome>(SessionFor(BoardJobKind::kSettings, target.link), ctx.Hooks(),
                                                  [&](const JobLine& line) {
                                                    return work(line.link, target.address, line.cancel, end.extra);
                                                  });
        return end;
      },
      [this, job, done = std::move(done)](const End& end) mutable {
        const SettingsOutcome o = end.result.outcome;
        // For a port that is busy or failed to open, done is not called, so callbacks never see
        // these two outcomes and leave their fields untouched.
        if (o == SettingsOutcome::kPortBusy || o == SettingsOutcome::kPortError) {
          ShowJobEnd(this, SettingsMessage(job, end.result), end.result, lang_);
        } else {
          done(end.result, end.extra);
        }
        // Emitted on both paths, after any message has been shown.
        emit JobEnded();
      });
}

namespace {
// NoExtra is the value type for jobs that return nothing but their result.
struct NoExtra {};
}  // namespace

// ---- hour count and passwords ----

void SettingsPanel::StartSetTime() {
  if (runner_->IsRunning()) return;
  // The time password is checked before the hours. A refusal shows the message named by the key
  // from CheckTimePassword and starts no job.
  SecretText password(TakeSecret(timePassword_));
  if (const char* refusal = CheckTimePassword(password.Text())) {
    ShowKeyMessage(this, QMessageBox::Critical, "title.error", refusal, lang_);
    return;
  }
  uint32_t hours = 0;
  // The refusal names the set button's text as the field and states the kMaxBoardWord limit.
  if (!ParseTypedNumber(hoursToSet_->text().toStdString(), kMaxBoardWord, hours)) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_),
                Qs(TypedNumberRefusal(setTime_->text().toStdString(), kMaxBoardWord, lang_)));
    return;
  }
  Run(
      SettingsJob::kSetHours, NoExtra{},
      [hours, password = std::move(password)](SerialLink& link, uint8_t address, const CancelToken* cancel, NoExtra&) {
        return SetHourCount(link, address, hours, password.Text(), cancel);
      },
      [this](const SettingsResult& r, const NoExtra&) {
        ShowJobEnd(this, SettingsMessage(SettingsJob::kSetHours, r), r, lang_);
      });
}

void SettingsPanel::StartReadTime() {
  if (runner_->IsRunning()) return;
  // A failed read leaves the field as it was.
  const uint32_t shown = hoursRead_->text().toUInt();
  Run(
      SettingsJob::kReadHours, shown,
      [](SerialLink& link, uint8_t address, const CancelToken* cancel, uint32_t& hours) {
        return ReadHourCount(link, address, hours, cancel);
      },
      [this](const SettingsResult& r, const uint32_t& hours) {
        // The field gets whatever the job left in hours, which is still the shown value if the
        // read stored nothing.
        SetText(hoursRead_, QString::number(hours));
        ShowJobEnd(this, SettingsMessage(SettingsJob::kReadHours, r), r, lang_);
      });
}

void SettingsPanel::StartSetPasswords() {
  if (runner_->IsRunning()) return;
  std::array<SecretText, kBoardPasswords> secrets;
  // Every password field is taken before the check, whether or not the check passes.
  for (size_t i = 0; i < kBoardPasswords; ++i) secrets[i] = SecretText(TakeSecret(passwords_[i]));
  {
    // The plain copies for the check live only in this block and are wiped before the refusal
    // return and before the job starts.
    BoardPasswords check;
    for (size_t i = 0; i < kBoardPasswords; ++i) check[i] = secrets[i].Text();
    const char* refusal = CheckBoardPasswords(check);
    for (auto& p : check) WipeSecret(p);
    if (refusal) {
      ShowKeyMessage(this, QMessageBox::Critical, "title.error", refusal, lang_);
      return;
    }
  }
  Run(
      SettingsJob::kSetPasswords, NoExtra{},
      [secrets = std::move(secrets)](SerialLink& link, uint8_t address, const CancelToken* cancel, NoExtra&) {
        // The plain copies are made on the worker and wiped right after SetBoardPasswords returns,
        // whatever its result.
        BoardPasswords passwords;
        for (size_t i = 0; i < kBoardPasswords; ++i) passwords[i] = secrets[i].Text();
        const SettingsResult r = SetBoardPasswords(link, address, passwords, cancel);
        for (auto& p : passwords) WipeSecret(p);
        return r;
      },
      [this](const SettingsResult& r, const NoExtra&) {
        ShowJobEnd(this, SettingsMessage(SettingsJob::kSetPasswords, r), r, lang_);
      });
}

// ---- protocols ----

void SettingsPanel::ShowProtocolText(const std::string& text, const SettingsResult& result) {
  // A cancelled job shows no message at all, not even the protocol text.
  if (result.Cancelled()) return;
  QString shown = Lines(text);
  // A non-empty failure text is added on its own line under the board's protocol text.
  const std::string failure = TransactionFailureText(result.failure, lang_);
  if (!failure.empty()) shown += "\n" + Qs(failure);
  ShowMessage(this, QMessageBox::Information, T("title.prompt", lang_), shown);
}

void SettingsPanel::StartReadProtocols() {
  if (runner_->IsRunning()) return;
  struct Read {
    ProtocolSelection selection;
    std::string text;
  };
  // A number outside 1..31 leaves the list as it was.
  const Read shown{{rs485_->currentIndex(), can_->currentIndex()}, {}};
  // The language is copied so the worker lambda, which does not capture this, gets the language
  // current at the start.
  const Language lang = lang_;
  Run(
      SettingsJob::kReadProtocols, shown,
      [lang](SerialLink& link, uint8_t address, const CancelToken* cancel, Read& r) {
        return ReadProtocols(link, address, r.selection, r.text, lang, cancel);
      },
      [this](const SettingsResult& result, const Read& r) {
        // Only indices below the entry count are applied.
        if (r.selection.rs485 < rs485_->count()) rs485_->setCurrentIndex(r.selection.rs485);
        if (r.selection.can < can_->count()) can_->setCurrentIndex(r.selection.can);
        ShowProtocolText(r.text, result);
      });
}

void SettingsPanel::StartSetProtocols() {
  if (runner_->IsRunning()) return;
  // The selection is the combo boxes' current indices, the same index order that Relabel uses for
  // the texts.
  const ProtocolSelection selection{rs485_->currentIndex(), can_->currentIndex()};
  const Language lang = lang_;
  Run(
      SettingsJob::kSetProtocols, std::string(),
      [selection, lang](SerialLink& link, uint8_t address, const CancelToken* cancel, std::string& text) {
        // SetProtocols fills text with the board's answer, which ShowProtocolText then shows.
        return SetProtocols(link, address, selection, text, lang, cancel);
      },
      [this](const SettingsResult& r, const std::string& text) { ShowProtocolText(text, r); });
}

// ---- inverter limits ----

void SettingsPanel::ShowLimits(const InverterLimits& limits) {
  // Voltages go through InverterVoltageText and currents show as plain integers, matching the two
  // ways StartSetInverter parses them.
  SetText(chargeVoltage_, Qs(InverterVoltageText(limits.chargeVoltage)));
  SetText(chargeCurrent_, QString::number(limits.chargeCurrent));
  SetText(cutoffVoltage_, Qs(InverterVoltageText(limits.cutoffVoltage)));
  SetText(dischargeCurrent_, QString::number(limits.dischargeCurrent));
}

void SettingsPanel::StartReadInverter() {
  if (runner_->IsRunning()) return;
  Run(
      SettingsJob::kReadInverter, InverterLimits{},
      [](SerialLink& link, uint8_t address, const CancelToken* cancel, InverterLimits& limits) {
        return ReadInverterLimits(link, address, limits, cancel);
      },
      [this](const SettingsResult& r, const InverterLimits& limits) {
        // The fields are overwritten only when the read is done, so a failed read leaves the typed
        // limits in place.
        if (r.Done()) ShowLimits(limits);
        ShowJobEnd(this, SettingsMessage(SettingsJob::kReadInverter, r), r, lang_);
      });
}

void SettingsPanel::StartSetInverter() {
  if (runner_->IsRunning()) return;
  InverterLimits limits;
  // A refusal shows the message, then focuses and selects the bad field so the user can retype it
  // at once.
  auto refuse = [this](QLineEdit* field, const std::string& message) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_), Qs(message));
    field->setFocus();
    field->selectAll();
  };
  // Each pair points into limits, so parsing a field writes its value straight into the struct
  // that the job captures.
  const std::array<std::pair<QLineEdit*, uint16_t*>, 2> voltages = {
      std::pair{chargeVoltage_, &limits.chargeVoltage}, std::pair{cutoffVoltage_, &limits.cutoffVoltage}};
  for (size_t i = 0; i < voltages.size(); ++i) {
    const auto [field, value] = voltages[i];
    if (!ParseInverterVoltage(field->text().trimmed().toStdString(), *value)) {
      // limitLabels_[i*2] is the caption of the i-th voltage field, at index 0 or 2.
      refuse(field, InverterVoltageRefusal(limitLabels_[i * 2]->text().toStdString(), lang_));
      return;
    }
  }
  const std::array<std::pair<QLineEdit*, uint16_t*>, 2> currents = {
      std::pair{chargeCurrent_, &limits.chargeCurrent}, std::pair{dischargeCurrent_, &limits.dischargeCurrent}};
  for (size_t i = 0; i < currents.size(); ++i) {
    const auto [field, value] = currents[i];
    uint32_t amps = 0;
    if (!ParseTypedNumber(field->text().toStdString(), kMaxBoardWord, amps)) {
      // limitLabels_[i*2+1] is the caption of the i-th current field, at index 1 or 3.
      refuse(field, TypedNumberRefusal(limitLabels_[i * 2 + 1]->text().toStdString(), kMaxBoardWord, lang_));
      return;
    }
    *value = static_cast<uint16_t>(amps);
  }
  Run(
      SettingsJob::kSetInverter, NoExtra{},
      [limits](SerialLink& link, uint8_t address, const CancelToken* cancel, NoExtra&) {
        return SetInverterLimits(link, address, limits, cancel);
      },
      [this](const SettingsResult& r, const NoExtra&) {
        ShowJobEnd(this, SettingsMessage(SettingsJob::kSetInverter, r), r, lang_);
      });
}

}  // namespace mt::gui
