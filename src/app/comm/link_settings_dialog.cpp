#include "app/comm/link_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/ui_text.h"
#include "core/comm/serial_port.h"

namespace mt::gui {
namespace {

const char* const kBaudRates[] = {"1200", "2400", "4800", "9600", "19200", "38400", "115200"};
const char* const kParities[] = {"NONE", "Odd", "Even"};
const char* const kDataBits[] = {"8", "7", "6"};
const char* const kStopBits[] = {"1", "2"};
constexpr const char* kInvalid = "Invalid";
constexpr int kPathRole = Qt::UserRole;
constexpr int kPortListMinWidth = 300;
constexpr int kPortListMaxWidth = 640;

template <size_t N>
QComboBox* MakeList(QWidget* parent, const char* const (&items)[N]) {
  auto* list = new QComboBox(parent);
  for (const char* item : items) list->addItem(QString::fromLatin1(item));
  return list;
}

// What the port list shows for a port: the device path, with its stable
// /dev/serial name where there is one.
QString PortLabel(const PortInfo& port) {
  QString label = Qs(port.path);
  if (!port.stableName.empty()) {
    const std::string& s = port.stableName;
    label += "  (" + Qs(s.substr(s.find_last_of('/') + 1)) + ")";
  }
  return label;
}

}  // namespace

LinkSettingsDialog::LinkSettingsDialog(const LinkSettings& settings, Language lang, Scanner scanner, QWidget* parent)
    : QDialog(parent), settings_(settings), lang_(lang), scanner_(std::move(scanner)) {
  if (!scanner_) scanner_ = [] { return ScanPorts(); };
  setWindowTitle(QString::fromUtf8("COM Settings(通讯设置)"));
  port_ = new QComboBox(this);
  port_->setEditable(true);
  port_->setInsertPolicy(QComboBox::NoInsert);
  port_->setMinimumWidth(kPortListMinWidth);
  connect(port_, &QComboBox::currentIndexChanged, this, [this] { port_->lineEdit()->setCursorPosition(0); });
  baud_ = MakeList(this, kBaudRates);
  parity_ = MakeList(this, kParities);
  dataBits_ = MakeList(this, kDataBits);
  stopBits_ = MakeList(this, kStopBits);
  refresh_ = new QPushButton(QString::fromUtf8("Refresh(刷新)"), this);
  readRtc_ = new QCheckBox("READ_RTC", this);
  problems_ = new QLabel(this);
  problems_->setWordWrap(true);
  problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  problems_->hide();
  auto* ok = new QPushButton(QString::fromUtf8("确定(OK)"), this);
  auto* cancel = new QPushButton(QString::fromUtf8("返回(CANCEL)"), this);
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  refresh_->setAutoDefault(false);

  auto* form = new QFormLayout;
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(port_, 1);
  portRow->addWidget(refresh_);
  form->addRow(QString::fromUtf8("Com Port(串口号):"), portRow);
  form->addRow(QString::fromUtf8("Baud Rate(波特率):"), baud_);
  form->addRow(QString::fromUtf8("Parity Bit(校验位):"), parity_);
  form->addRow(QString::fromUtf8("Data Bit(数据位长度):"), dataBits_);
  form->addRow(QString::fromUtf8("Stop Bit(停止位长度):"), stopBits_);
  form->addRow(QString(), readRtc_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(problems_);
  layout->addLayout(buttons);

  connect(refresh_, &QPushButton::clicked, this, &LinkSettingsDialog::Refresh);
  connect(ok, &QPushButton::clicked, this, &LinkSettingsDialog::AcceptChoice);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  Scan(false);
  SelectByText(baud_, QString::number(settings_.baudRate));
  // The configured line format is shown as it is, so that OK after changing
  // one list keeps the others.
  SelectByText(dataBits_, QString::number(settings_.dataBits));
  parity_->setCurrentIndex(settings_.parityIndex >= 0 && settings_.parityIndex < 3 ? settings_.parityIndex : 0);
  stopBits_->setCurrentIndex(settings_.stopBitIndex == 1 ? 1 : 0);
  readRtc_->setChecked(settings_.readRtc);
}

void LinkSettingsDialog::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape do not close the dialog: only OK and CANCEL do.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void LinkSettingsDialog::SelectByText(QComboBox* list, const QString& text) {
  int index = 0;
  for (int i = 0; i < list->count(); ++i) {
    if (list->itemText(i).startsWith(text)) {
      index = i;
      break;
    }
  }
  list->setCurrentIndex(index);
}

void LinkSettingsDialog::Scan(bool refresh) {
  refresh_->setEnabled(false);
  const std::vector<PortInfo> all = scanner_();
  std::vector<PortInfo> usable = OpenablePorts(all);
  // The configured port is offered when it opens, even if the scan does not
  // list it (a pty, a udev link).
  if (!settings_.portName.empty()) {
    bool listed = false;
    for (const auto& p : all) listed = listed || p.path == settings_.portName;
    if (!listed) {
      SerialPort probe;
      if (probe.Open(settings_.portName, settings_.baudRate, kOneStopBit)) {
        PortInfo configured;
        configured.path = settings_.portName;
        configured.openable = true;
        usable.insert(usable.begin(), configured);
      }
    }
  }

  port_->clear();
  QStringList problems;
  for (const auto& p : all)
    if (!p.openable) problems << Qs(p.path) + ": " + Qs(PortProblemText(p, lang_));
  problems_->setText(problems.isEmpty() ? QString()
                                        : QString::fromUtf8("Not offered(不可用的串口):\n") + problems.join("\n"));
  problems_->setVisible(!problems.isEmpty());

  const bool none = usable.empty();
  if (none) {
    port_->addItem(kInvalid);
  } else {
    for (const auto& p : usable) {
      port_->addItem(PortLabel(p), Qs(p.path));
      QString tip = Qs(p.path);
      if (!p.stableName.empty()) tip += "\n" + Qs(p.stableName);
      if (!p.description.empty()) tip += "\n" + Qs(p.description);
      port_->setItemData(port_->count() - 1, tip, Qt::ToolTipRole);
    }
    // No port configured: the first one found becomes the port, even if the
    // dialog is then cancelled.
    if (!settings_.HasPort()) {
      settings_.portIndex = 0;
      settings_.portName = usable.front().path;
    }
  }
  // The port list stays usable even with nothing found, so a path can be typed.
  port_->setEnabled(true);
  int selected = 0;
  for (int i = 0; i < port_->count(); ++i) {
    if (port_->itemData(i, kPathRole).toString() == Qs(settings_.portName)) {
      selected = i;
      break;
    }
  }
  port_->setCurrentIndex(selected);
  // Wide enough for the longest entry (a /dev/serial/by-id name is long), and
  // the device path at the start of each entry always in view.
  int widest = 0;
  for (int i = 0; i < port_->count(); ++i)
    widest = std::max(widest, port_->fontMetrics().horizontalAdvance(port_->itemText(i)));
  port_->setMinimumWidth(std::clamp(widest + 48, kPortListMinWidth, kPortListMaxWidth));
  port_->lineEdit()->setCursorPosition(0);
  if (refresh) {
    for (QComboBox* list : {baud_, parity_, dataBits_, stopBits_}) list->setEnabled(!none);
    SelectByText(baud_, QString::number(settings_.baudRate));
    SelectByText(dataBits_, QString::number(settings_.dataBits));
    parity_->setCurrentIndex(settings_.parityIndex >= 0 && settings_.parityIndex < 3 ? settings_.parityIndex : 0);
    stopBits_->setCurrentIndex(settings_.stopBitIndex == 1 ? 1 : 0);
  } else {
    baud_->setEnabled(!none);
  }
  refresh_->setEnabled(true);
}

void LinkSettingsDialog::Refresh() { Scan(true); }

void LinkSettingsDialog::AcceptChoice() {
  // Port: a listed entry gives its device path; a typed path is taken as it is.
  const QString text = port_->currentText().trimmed();
  QString path;
  int index = -1;
  for (int i = 0; i < port_->count(); ++i) {
    if (port_->itemText(i) == text && !port_->itemData(i, kPathRole).toString().isEmpty()) {
      path = port_->itemData(i, kPathRole).toString();
      index = i;
      break;
    }
  }
  if (path.isEmpty() && !text.isEmpty() && text != kInvalid) {
    path = text;
    index = 0;
  }
  settings_.portIndex = path.isEmpty() ? -1 : index;
  settings_.portName = path.toStdString();
  if (baud_->currentIndex() >= 0) settings_.baudRate = baud_->currentText().toUInt();
  if (dataBits_->currentIndex() >= 0) settings_.dataBits = dataBits_->currentText().toUInt();
  settings_.parityIndex = std::max(0, parity_->currentIndex());
  settings_.stopBitIndex = std::max(0, stopBits_->currentIndex());
  settings_.readRtc = readRtc_->isChecked();
  // One open with the chosen line settings, closed again at once.
  if (settings_.HasPort()) {
    SerialPort check;
    if (check.Open(settings_.portName, settings_.baudRate, settings_.StopBitsCode()))
      check.SetLineFormat(settings_.baudRate, settings_.StopBitsCode());
  }
  accept();
}

}  // namespace mt::gui
