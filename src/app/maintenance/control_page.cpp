/*
 * The control page: a group of direct-command buttons with the inputs two commands take (the
 * remaining capacity and the MOSFET check boxes), beside a settings panel and a register test
 * panel given the same target source. A press gathers and checks its input on the window thread
 * and asks for confirmation where the command changes the pack. It then runs the command as a
 * board job through the page's runner. The runner's Started and Finished signals disable and
 * re-enable the command buttons, and the job's result comes back to a callback that shows the
 * closing message and emits CommandEnded.
 */
#include "app/maintenance/control_page.h"

#include <QCheckBox>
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
#include "app/maintenance/register_test_panel.h"
#include "app/maintenance/settings_panel.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/maintenance/direct_commands.h"
#include "core/text/fill.h"

namespace mt::gui {

ControlPage::ControlPage(TargetSource target, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), runner_(new JobRunner(this)) {
  commandGroup_ = new QGroupBox(this);
  // One button per command, stored at the slot DirectCommandIndex gives it. The lambda captures
  // its own command by value, so each button starts only that command.
  for (const DirectCommand c : kAllDirectCommands) {
    auto* button = new QPushButton(commandGroup_);
    button->setAutoDefault(false);
    commandButtons_[static_cast<size_t>(DirectCommandIndex(c))] = button;
    connect(button, &QPushButton::clicked, this, [this, c] { StartCommand(c); });
  }
  // The validator lets through at most seven digits, so the field can be empty but never negative
  // or fractional.
  capacity_ = MakeInputField(commandGroup_, "00000000",
                             new QRegularExpressionValidator(QRegularExpression(R"(\d{0,7})"), this));
  capacity_->setText("0");
  capacityUnit_ = new QLabel(commandGroup_);
  chargeOff_ = new QCheckBox(commandGroup_);
  dischargeOff_ = new QCheckBox(commandGroup_);

  // Row 0 holds the capacity command with its field, row 1 the MOS command with its two boxes, and
  // row 2 the balancing and exit buttons across both columns. Column 1 takes the spare width.
  auto* commands = new QGridLayout(commandGroup_);
  commands->addWidget(CommandButton(DirectCommand::kEditCapacity), 0, 0);
  auto* capacityRow = new QHBoxLayout;
  capacityRow->addWidget(capacity_);
  capacityRow->addWidget(capacityUnit_);
  capacityRow->addStretch();
  commands->addLayout(capacityRow, 0, 1);
  commands->addWidget(CommandButton(DirectCommand::kMosMode), 1, 0);
  auto* mosRow = new QHBoxLayout;
  mosRow->addWidget(chargeOff_);
  mosRow->addWidget(dischargeOff_);
  mosRow->addStretch();
  commands->addLayout(mosRow, 1, 1);
  auto* balanceRow = new QHBoxLayout;
  for (DirectCommand c : {DirectCommand::kOddBalance, DirectCommand::kEvenBalance, DirectCommand::kCloseBalance,
                          DirectCommand::kExitMode})
    balanceRow->addWidget(CommandButton(c));
  balanceRow->addStretch();
  commands->addLayout(balanceRow, 2, 0, 1, 2);
  commands->setColumnStretch(1, 1);

  settings_ = new SettingsPanel(target_, this);
  registerTest_ = new RegisterTestPanel(target_, this);

  // The register test's replies take the height the page has left.
  auto* left = new QVBoxLayout;
  left->addWidget(commandGroup_);
  left->addWidget(registerTest_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(left, 1);
  layout->addWidget(settings_, 1);

  // Only this page's command buttons follow the runner; the settings and register test panels are
  // not disabled by it.
  connect(runner_, &JobRunner::Started, this, [this] { SetBusy(true); });
  connect(runner_, &JobRunner::Finished, this, [this] { SetBusy(false); });
  Relabel(kLangSimplified);
}

// The runners (children) cancel a running job and wait for it to end.
ControlPage::~ControlPage() = default;

void ControlPage::keyPressEvent(QKeyEvent* event) {
  if (SwallowDialogKey(event)) return;
  QWidget::keyPressEvent(event);
}

// lang_ is kept for the messages later presses show, and the panels are relabelled along with the
// page.
void ControlPage::Relabel(Language lang) {
  lang_ = lang;
  commandGroup_->setTitle(T("control.group.commands", lang_));
  for (const DirectCommand c : kAllDirectCommands) CommandButton(c)->setText(T(FindDirectCommand(c).buttonKey, lang_));
  capacityUnit_->setText(T("control.unit.mah", lang_));
  chargeOff_->setText(T("control.check.chg_off", lang_));
  dischargeOff_->setText(T("control.check.dsg_off", lang_));
  settings_->Relabel(lang_);
  registerTest_->Relabel(lang_);
}

void ControlPage::SetBusy(bool busy) {
  for (QPushButton* b : commandButtons_) b->setEnabled(!busy);
}

void ControlPage::StartCommand(DirectCommand command) {
  // A press while a job runs is ignored, in addition to the buttons being disabled.
  if (runner_->IsRunning()) return;
  DirectCommandInput input;
  if (command == DirectCommand::kEditCapacity) {
    // The field takes at most seven digits; an empty field is 0.
    const uint32_t mah = capacity_->text().trimmed().toUInt();
    // A non-null refusal is a catalogue text key, shown under the error title.
    if (const char* refusal = CheckRemainingCapacity(mah)) {
      ShowKeyMessage(this, QMessageBox::Critical, "title.error", refusal, lang_);
      return;
    }
    input.remainingMah = mah;
    // Setting the capacity changes the state of charge the board reports.
    if (!AskQuestion(this, T("confirm.title", lang_),
                     Qs(TrFill("control.confirm.capacity", lang_, {{"mah", input.remainingMah}})),
                     T("confirm.yes", lang_), T("confirm.no", lang_)))
      return;
  } else if (command == DirectCommand::kMosMode) {
    input.chargeOff = chargeOff_->isChecked();
    input.dischargeOff = dischargeOff_->isChecked();
    // Switching a MOSFET off cuts the pack's charge or discharge path.
    const uint16_t off = MosControlValue(input.chargeOff, input.dischargeOff);
    // Confirmation is asked only when the control value is nonzero, and that value also picks the
    // question's text through Tn.
    if (off != 0 && !AskQuestion(this, T("confirm.title", lang_), Tn("control.confirm.mos", off, lang_),
                                 T("confirm.yes", lang_), T("confirm.no", lang_)))
      return;
  }
  // The target is read at the moment of the press. The work lambda holds the address, command and
  // input by value because it runs on the job's thread.
  const BoardTarget target = target_();
  const uint8_t address = target.address;
  runner_->Start(SessionJob<DirectCommandOutcome>(BoardJobKind::kCommand, target,
                                                 [address, command, input](const JobLine& line) {
                                                   return RunDirectCommand(line.link, address, command, input,
                                                                           line.cancel);
                                                 }),
                 [this, command](const DirectCommandResult& r) {
                   const MaintenanceMessage message = DirectCommandMessage(command, r);
                   const bool balancing =
                       command == DirectCommand::kOddBalance || command == DirectCommand::kEvenBalance;
                   // A balancing command that succeeded with a message text gets the exit hint
                   // appended, and "title.prompt" is used when the message has no title key. Every
                   // other result goes to ShowJobEnd, which shows nothing for a cancelled job.
                   if (r.Done() && balancing && message.textKey) {
                     // Odd or even balancing runs in the setting mode, which
                     // the board keeps: say how to leave it once the cells
                     // are balanced.
                     ShowMessage(this, QMessageBox::Information,
                                 T(message.titleKey ? message.titleKey : "title.prompt", lang_),
                                 T(message.textKey, lang_) + "\n" + T("control.balance_exit_hint", lang_));
                   } else {
                     ShowJobEnd(this, message, r, lang_);
                   }
                   // Emitted for every result, cancelled ones included, after any message box has
                   // closed.
                   emit CommandEnded();
                 });
}

}  // namespace mt::gui
