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

#include "app/shell/job_runner.h"
#include "app/shell/ui_text.h"
#include "core/comm/port_address.h"
#include "core/comm/port_session.h"
#include "core/text/fill.h"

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
// How long the port test waits for a job of this tool (a polling cycle) to
// free the line.
constexpr int kPortTestWaitMs = 3000;

// What the port test found, handed back to the window thread.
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
  setWindowTitle(T("linkdlg.title", lang_));
  port_ = new QComboBox(this);
  port_->setEditable(true);
  port_->setInsertPolicy(QComboBox::NoInsert);
  port_->setMinimumWidth(kPortListMinWidth);
  connect(port_, &QComboBox::currentIndexChanged, this, [this] { port_->lineEdit()->setCursorPosition(0); });
  baud_ = MakeList(this, kBaudRates);
  parity_ = MakeList(this, kParities);
  dataBits_ = MakeList(this, kDataBits);
  stopBits_ = MakeList(this, kStopBits);
  refresh_ = new QPushButton(T("linkdlg.refresh", lang_), this);
  readRtc_ = new QCheckBox("READ_RTC", this);
  problems_ = new QLabel(this);
  problems_->setWordWrap(true);
  problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  problems_->hide();
  testNote_ = new QLabel(this);
  testNote_->setWordWrap(true);
  testNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  testNote_->hide();
  runner_ = new JobRunner(this);
  auto* ok = new QPushButton(T("linkdlg.ok", lang_), this);
  ok_ = ok;
  auto* cancel = new QPushButton(T("linkdlg.cancel", lang_), this);
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  refresh_->setAutoDefault(false);

  auto* form = new QFormLayout;
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(port_, 1);
  portRow->addWidget(refresh_);
  form->addRow(T("linkdlg.port", lang_), portRow);
  form->addRow(T("linkdlg.baud", lang_), baud_);
  form->addRow(T("linkdlg.parity", lang_), parity_);
  form->addRow(T("linkdlg.data_bits", lang_), dataBits_);
  form->addRow(T("linkdlg.stop_bits", lang_), stopBits_);
  form->addRow(QString(), readRtc_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(problems_);
  layout->addWidget(testNote_);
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
  // The configured port is offered even if the scan does not list it (a
  // pty, a udev link, tcp://host:port, sim:); OK tests it.
  if (!settings_.portName.empty()) {
    bool listed = false;
    for (const auto& p : all) listed = listed || p.path == settings_.portName;
    if (!listed) {
      PortInfo configured;
      configured.path = settings_.portName;
      configured.openable = true;
      usable.insert(usable.begin(), configured);
    }
  }

  port_->clear();
  QStringList problems;
  for (const auto& p : all)
    if (!p.openable) problems << Qs(p.path) + ": " + Qs(PortProblemText(p, lang_));
  problems_->setText(problems.isEmpty() ? QString()
                                        : T("linkdlg.not_offered", lang_) + "\n" + problems.join("\n"));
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

bool LinkSettingsDialog::Testing() const { return runner_->IsRunning(); }

void LinkSettingsDialog::AcceptChoice() {
  if (runner_->IsRunning()) return;
  LinkSettings chosen = settings_;
  // Port: a listed entry gives its path; a typed path or address is taken as it is.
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
  chosen.portIndex = path.isEmpty() ? -1 : index;
  chosen.portName = path.toStdString();
  if (baud_->currentIndex() >= 0) chosen.baudRate = baud_->currentText().toUInt();
  if (dataBits_->currentIndex() >= 0) chosen.dataBits = dataBits_->currentText().toUInt();
  chosen.parityIndex = std::max(0, parity_->currentIndex());
  chosen.stopBitIndex = std::max(0, stopBits_->currentIndex());
  chosen.readRtc = readRtc_->isChecked();
  if (!chosen.HasPort()) {
    settings_ = chosen;
    accept();
    return;
  }
  // A text that names no port (tcp://host without its port) is refused here.
  PortAddress address;
  if (const PortTextError error = ParsePortText(chosen.portName, address); error != PortTextError::kNone) {
    testNote_->setText(Qs(PortTextProblem(error, chosen.portName, lang_)));
    testNote_->show();
    return;
  }
  // OK again on a port whose test failed keeps the choice as it is.
  if (!failedPort_.empty() && failedPort_ == chosen.portName) {
    settings_ = chosen;
    accept();
    return;
  }
  // One open with the chosen line settings, closed again at once, on a
  // worker thread through a session: it waits its turn behind a polling
  // cycle instead of failing on the line the cycle holds, and the window
  // does not wait on the line.
  ok_->setEnabled(false);
  testNote_->setText(T("link.testing", lang_));
  testNote_->show();
  runner_->Start(
      [chosen](JobContext& ctx) { return TryPort(chosen, kPortTestWaitMs, &ctx.Cancel()); },
      [this, chosen](PortTry test) {
        ShowTestResult(chosen, static_cast<int>(test.open), static_cast<int>(test.failure));
      });
}

void LinkSettingsDialog::ShowTestResult(const LinkSettings& chosen, int open, int failure) {
  ok_->setEnabled(true);
  const auto result = static_cast<SessionOpen>(open);
  if (result == SessionOpen::kOpen) {
    testNote_->hide();
    failedPort_.clear();
    settings_ = chosen;
    accept();
    return;
  }
  if (result == SessionOpen::kCancelled) {
    testNote_->hide();
    return;
  }
  PortInfo info;
  info.path = chosen.portName;
  info.reason = result == SessionOpen::kOccupied ? OpenError::kInUseHere : static_cast<OpenError>(failure);
  failedPort_ = chosen.portName;
  testNote_->setText(Qs(TrFill("link.test_failed", lang_,
                               {{"port", chosen.portName}, {"reason", PortProblemText(info, lang_)}})));
  testNote_->show();
}

}  // namespace mt::gui
