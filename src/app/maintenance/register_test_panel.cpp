/*
 * Sends one request built from four spin-box values and shows the request and reply bytes. Send
 * reads the spin boxes, builds the request with BuildModbusRequest and shows its spaced hex at
 * once. It then gives the exchange to the panel's JobRunner: the worker runs RunModbusTest inside
 * RunBoardJob on a Modbus session, and the finishing callback updates the reply view, shows the
 * end message and emits ExchangeEnded. The runner's Started and Finished signals disable and
 * re-enable the send button around each exchange, and Relabel sets every visible text from the
 * language keys.
 */
#include "app/maintenance/register_test_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/shell/job_runner.h"
#include "app/shell/ui_text.h"
#include "core/maintenance/modbus_test.h"

namespace mt::gui {
namespace {

// Index i names the caption over fields_[i], so the order must match the maxima and values arrays
// in the constructor.
constexpr const char* kLabelKeys[4] = {"modbus.label.address", "modbus.label.function", "modbus.label.register",
                                       "modbus.label.length"};

}  // namespace

RegisterTestPanel::RegisterTestPanel(TargetSource target, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), runner_(new JobRunner(this)) {
  group_ = new QGroupBox(this);
  auto* grid = new QGridLayout(group_);
  // The four request fields stand in one row joined by "+" signs.
  const ModbusRequestFields defaults;
  // Each spin box is limited to 0 up to its maximum, so Send never has to range-check the values
  // it reads.
  const uint32_t maxima[4] = {kModbusMaxAddress, kModbusMaxFunction, kModbusMaxRegister, kModbusMaxData};
  const uint32_t values[4] = {defaults.address, defaults.function, defaults.reg, defaults.data};
  for (size_t i = 0; i < 4; ++i) {
    labels_[i] = new QLabel(group_);
    fields_[i] = new QSpinBox(group_);
    fields_[i]->setRange(0, static_cast<int>(maxima[i]));
    fields_[i]->setValue(static_cast<int>(values[i]));
    // Field i sits in column 2i with a "+" in 2i+1: fields in 0, 2, 4, 6 and signs in 1, 3, 5,
    // leaving column 8 for the button.
    const int column = 2 * static_cast<int>(i);
    grid->addWidget(labels_[i], 0, column);
    grid->addWidget(fields_[i], 1, column);
    if (i < 3) grid->addWidget(new QLabel("+", group_), 1, column + 1);
  }
  send_ = new QPushButton(group_);
  send_->setAutoDefault(false);
  grid->addWidget(send_, 1, 8);
  // The empty stretching column 9 takes the spare width, so the row keeps its natural width on the
  // left.
  grid->setColumnStretch(9, 1);
  txLabel_ = new QLabel(group_);
  rxLabel_ = new QLabel(group_);
  tx_ = new QLineEdit(group_);
  tx_->setReadOnly(true);
  rx_ = new QPlainTextEdit(group_);
  rx_->setReadOnly(true);
  // Four lines of reply bytes; the panel never grows beyond them.
  // Four lines at least; on a taller page the replies get the room left.
  rx_->setMinimumHeight(rx_->fontMetrics().height() * 4 + 12);
  rx_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  grid->addWidget(txLabel_, 2, 0);
  // The byte views span columns 1 to 9, under the fields, the signs and the button.
  grid->addWidget(tx_, 2, 1, 1, 9);
  grid->addWidget(rxLabel_, 3, 0, Qt::AlignTop);
  grid->addWidget(rx_, 3, 1, 1, 9);
  // The reply row is the only stretching row, so extra height goes to the reply view.
  grid->setRowStretch(3, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(group_);

  connect(send_, &QPushButton::clicked, this, &RegisterTestPanel::Send);
  connect(runner_, &JobRunner::Started, this, [this] { send_->setEnabled(false); });
  connect(runner_, &JobRunner::Finished, this, [this] { send_->setEnabled(true); });
  Relabel(kLangSimplified);
}

// The runner (a child) waits for a running exchange before the panel is gone.
RegisterTestPanel::~RegisterTestPanel() = default;

void RegisterTestPanel::Relabel(Language lang) {
  lang_ = lang;
  group_->setTitle(T("modbus.group", lang_));
  for (size_t i = 0; i < 4; ++i) labels_[i]->setText(T(kLabelKeys[i], lang_));
  txLabel_->setText(T("modbus.label.tx", lang_));
  rxLabel_->setText(T("modbus.label.rx", lang_));
  send_->setText(T("modbus.button.send", lang_));
}

void RegisterTestPanel::Send() {
  // A click that arrives while an exchange still runs is ignored rather than queued.
  if (runner_->IsRunning()) return;
  ModbusRequestFields fields;
  fields.address = static_cast<uint32_t>(fields_[0]->value());
  fields.function = static_cast<uint32_t>(fields_[1]->value());
  fields.reg = static_cast<uint32_t>(fields_[2]->value());
  fields.data = static_cast<uint32_t>(fields_[3]->value());
  // The request is built here on the window thread and copied into the worker, which never reads
  // the spin boxes.
  const ModbusRequest request = BuildModbusRequest(fields);
  tx_->setText(Qs(ModbusSpacedHex(request)));
  struct Exchange {
    ModbusResult result{ModbusOutcome::kCancelled};
    ModbusReply reply;
  };
  // The target is read once per click, so a change of target during an exchange does not affect
  // it.
  const BoardTarget target = target_();
  runner_->Start(
      [target, request](JobContext& ctx) {
        Exchange x;
        // RunModbusTest fills x.reply by reference through the JobLine's link and cancel token,
        // and x is returned whole to the finishing callback.
        x.result = RunBoardJob<ModbusOutcome>(SessionFor(BoardJobKind::kModbus, target.link), ctx.Hooks(),
                                              [&](const JobLine& line) {
                                                return RunModbusTest(line.link, request, x.reply, line.cancel);
                                              });
        return x;
      },
      [this](const Exchange& x) {
        // After a failed write or a missing header the last reply stays.
        if (x.reply.rxChanged) rx_->setPlainText(Qs(x.reply.rxText));
        // The message uses the language current when the exchange ends, not when it started.
        ShowJobEnd(this, ModbusMessage(x.result, x.reply), x.result, lang_);
        emit ExchangeEnded();
      });
}

}  // namespace mt::gui
