#include "app/shell/main_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

#include "app/comm/link_settings_dialog.h"
#include "app/controls/page_tab_ctrl.h"
#include "app/maintenance/calibration_page.h"
#include "app/maintenance/control_page.h"
#include "app/maintenance/history_page.h"
#include "app/monitoring/bank_page.h"
#include "app/monitoring/pack_info_page.h"
#include "app/monitoring/parallel_page.h"
#include "app/parameters/parameter_page.h"
#include "app/resources/pictures.h"
#include "app/firmware/upgrade_dialog.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/poll_controller.h"
#include "app/shell/ui_text.h"
#include "app/trends/trends_page.h"
#include "core/comm/transactions.h"
#include "core/comm/window_size.h"
#include "core/text/fill.h"

namespace mt::gui {
namespace {

constexpr int kStatusStopped = -1;
constexpr int kStatusNotConnected = 0;
constexpr int kStatusJob = -2;

// A tab's title: the bank's has its own key; the others keep the numbers
// their titles always had.
QString TabTitle(int tab, Language lang) {
  if (tab == kTabBank) return T("bank.tab", lang);
  return Tn("shell.tab", tab > kTabBank ? tab - 1 : tab, lang);
}

QString DefaultLogName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Qs(DefaultLogFileName(local));
}

// A label's text colour, and its background where given.
void Tint(QLabel* label, const QColor& text, const QColor& background = QColor()) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, text);
  if (background.isValid()) {
    palette.setColor(QPalette::Window, background);
    label->setAutoFillBackground(true);
  }
  label->setPalette(palette);
}

QString AskLogFile(QWidget* parent, const QString& suggestedName) {
  QFileDialog dialog(parent, QString(), QDir::home().filePath(suggestedName),
                     "Data files(*.xls);;All files(*.*)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("xls");
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

QString DeviceAddressText(int address, Language lang) {
  if (address == 0) return "MASTER(0000)";
  if (address == kAddressAllLegacy) return T("shell.address.all_legacy", lang);
  if (address == kAddressAllParallel) return T("shell.address.all_parallel", lang);
  return QString("SLAVE%1(%2)").arg(address).arg(address, 4, 2, QChar('0'));
}

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), chooseLogFile_(AskLogFile) {
  setWindowTitle("MORVANETOOLS V2.7-20230306");
  // The icon (six sizes drawn) comes after the first paint, and so does the
  // Traditional Chinese radio's caption: in a Latin interface it is the only
  // text that needs the CJK face, whose loading would hold the first paint
  // back by a tenth of the start-up.
  connect(this, &MainWindow::FirstPainted, this, [this] {
    setWindowIcon(AppIcon());
    languageRadios_[1]->setText(QString::fromUtf8("中文繁體"));
  });

  // Top row: commands, address, chip, language.
  commPort_ = new QPushButton(this);
  start_ = new QPushButton(this);
  stop_ = new QPushButton(this);
  upgrade_ = new QPushButton(this);
  saveData_ = new QCheckBox(this);
  addressCaption_ = new QLabel(this);
  addressSelector_ = new QComboBox(this);
  for (int a = 0; a < kDeviceAddressCount; ++a) addressSelector_->addItem(DeviceAddressText(a));
  auto* chipGroup = new QButtonGroup(this);
  chipRadios_ = {new QRadioButton("AFE_TI_BQ76XX", this), new QRadioButton("AFE_OZ3717", this)};
  for (int c = 0; c < 2; ++c) chipGroup->addButton(chipRadios_[static_cast<size_t>(c)], c);
  auto* languageGroup = new QButtonGroup(this);
  languageRadios_ = {new QRadioButton(QString::fromUtf8("简体中文"), this),
                     new QRadioButton(this), new QRadioButton("English", this)};
  for (int l = 0; l < 3; ++l) languageGroup->addButton(languageRadios_[static_cast<size_t>(l)], l);
  // Simplified Chinese is reached through the settings file; its radio exists hidden.
  languageRadios_[0]->hide();

  auto* top = new QHBoxLayout;
  for (QPushButton* b : {commPort_, start_, stop_, upgrade_}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(90);
    top->addWidget(b);
  }
  top->addWidget(saveData_);
  top->addSpacing(16);
  top->addWidget(addressCaption_);
  top->addWidget(addressSelector_);
  top->addSpacing(16);
  for (auto* r : chipRadios_) top->addWidget(r);
  top->addStretch();
  // The About box: a small "?" at the end of the row, and F1.
  about_ = new QToolButton(this);
  about_->setObjectName("about");
  about_->setText("?");
  about_->setAutoRaise(true);
  top->addWidget(about_);
  connect(about_, &QToolButton::clicked, this, [this] { ShowAboutBox(this, options_.build, lang_); });
  auto* aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(aboutKey, &QShortcut::activated, this, [this] { ShowAboutBox(this, options_.build, lang_); });

  // The pages under their tabs, each built when its tab is first shown (the
  // pack page right after the window's first paint), so the window paints
  // without waiting for them.
  tabs_ = new PageTabCtrl(this);
  using Maker = QWidget* (MainWindow::*)();
  const std::array<std::pair<int, Maker>, kTabCount> makers = {{
      {kTabPackInfo, &MainWindow::MakePackPage},
      {kTabBank, &MainWindow::MakeBankPage},
      {kTabParameter, &MainWindow::MakeParameterPage},
      {kTabHistory, &MainWindow::MakeHistoryPage},
      {kTabCalibration, &MainWindow::MakeCalibrationPage},
      {kTabOther, &MainWindow::MakeControlPage},
      {kTabParallel, &MainWindow::MakeParallelPage},
      {kTabTrends, &MainWindow::MakeTrendsPage},
  }};
  for (const auto& [tab, make] : makers)
    tabs_->AddLazyPage([this, make = make] { return (this->*make)(); }, TabTitle(tab, kLangSimplified));

  // Bottom row: polling status, link summary, clock.
  status_ = new QLabel(this);
  summary_ = new QLabel(this);
  // Long texts (a failure in English, a long device path) wrap onto a second
  // line instead of widening the window past a small screen.
  status_->setWordWrap(true);
  summary_->setWordWrap(true);
  clock_ = new QLabel(this);
  logWarning_ = new QLabel(this);
  // Colours by palette, not style sheet: the first style sheet of a process
  // costs the window a noticeable part of its first paint.
  Tint(logWarning_, Qt::white, QColor(0xc0, 0x39, 0x2b));
  logWarning_->setContentsMargins(6, 1, 6, 1);
  logWarning_->hide();
  logState_ = new QLabel(this);
  logState_->setWordWrap(true);
  logState_->hide();
  noAnswer_ = new QLabel(this);
  Tint(noAnswer_, QColor(0xa0, 0x1d, 0x1d));
  QFont bold = noAnswer_->font();
  bold.setBold(true);
  noAnswer_->setFont(bold);
  noAnswer_->hide();
  demoNote_ = new QLabel(this);
  Tint(demoNote_, QColor(0x1a, 0x5f, 0xb4));
  demoNote_->setVisible(!options_.demoPort.empty());
  // Two lines along the bottom: what polling and logging do now (status,
  // since when the board is silent, the log), then the link summary, the
  // demo note and the clock.
  auto* activity = new QHBoxLayout;
  activity->addWidget(status_, 1);
  activity->addWidget(noAnswer_);
  activity->addSpacing(12);
  activity->addWidget(logState_, 1);
  activity->addWidget(logWarning_);
  // The languages sit on this line: across the top, beside the commands,
  // they would make the window wider than a 1024-pixel screen.
  auto* facts = new QHBoxLayout;
  facts->addWidget(summary_, 1);
  facts->addWidget(demoNote_);
  facts->addSpacing(12);
  for (auto* r : languageRadios_) facts->addWidget(r);
  facts->addSpacing(12);
  facts->addWidget(clock_, 0, Qt::AlignRight);
  auto* bottom = new QVBoxLayout;
  bottom->setSpacing(1);
  bottom->addLayout(activity);
  bottom->addLayout(facts);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 4);
  layout->addLayout(top);
  layout->addWidget(tabs_, 1);
  layout->addLayout(bottom);

  poller_ = new PollController(this);
  connect(poller_, &PollController::CycleStarted, this, &MainWindow::OnCycleStarted);
  connect(poller_, &PollController::CycleEnded, this, &MainWindow::OnCycleEnded);

  connect(commPort_, &QPushButton::clicked, this, &MainWindow::OpenLinkSettings);
  connect(start_, &QPushButton::clicked, this, &MainWindow::StartPolling);
  connect(stop_, &QPushButton::clicked, this, &MainWindow::StopPolling);
  connect(upgrade_, &QPushButton::clicked, this, [this] {
    OpenUpgradeDialog();
  });
  connect(saveData_, &QCheckBox::toggled, this, &MainWindow::OnSaveDataToggled);
  connect(addressSelector_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    address_ = static_cast<uint8_t>(index);
    poller_->SetAddress(address_);
    // Another board: nothing shown so far is its.
    ForgetLiveValues();
  });
  connect(chipGroup, &QButtonGroup::idClicked, this, [this](int chip) {
    chipType_ = AfeFromIndex(chip).value_or(kAfeOz3717);
    if (parameterPage_) parameterPage_->ChipTypeChanged(chipType_);
  });
  connect(languageGroup, &QButtonGroup::idClicked, this,
          [this](int index) { SetLanguage(LanguageFromIndex(index)); });

  // Set-up, in the order the window has always done it.
  languageRadios_[0]->setChecked(true);
  chipRadios_[1]->setChecked(true);
  link_ = LoadLinkSettings(options_.settingsPath);
  lang_ = link_.language;
  if (!options_.demoPort.empty()) {
    link_.portName = options_.demoPort;
    link_.portIndex = 0;
  }
  poller_->SetLink(link_);
  clockTimer_ = new QTimer(this);
  clockTimer_->setInterval(1000);
  connect(clockTimer_, &QTimer::timeout, this, &MainWindow::ShowClock);
  clockTimer_->start();
  ShowClock();
  stop_->hide();
  statusShown_ = kStatusNotConnected;
  addressSelector_->setCurrentIndex(0);
  address_ = 0;
  SetMessageObserver([this](QWidget* source, const ShownMessage& message, JobEnd end) {
    OnMessageShown(source, message.text, static_cast<int>(end));
  });
  Relabel();
  OpenAtFittingSize();
}

MainWindow::~MainWindow() { SetMessageObserver({}); }

// ---- the pages, built when first shown ----

PackInfoPage* MainWindow::PackPage() const {
  tabs_->Page(kTabPackInfo);
  return packPage_;
}
BankPage* MainWindow::BankTab() const {
  tabs_->Page(kTabBank);
  return bankPage_;
}
ParallelPage* MainWindow::ParallelPackPage() const {
  tabs_->Page(kTabParallel);
  return parallelPage_;
}
ParameterPage* MainWindow::ParamPage() const {
  tabs_->Page(kTabParameter);
  return parameterPage_;
}
CalibrationPage* MainWindow::CalibrationTab() const {
  tabs_->Page(kTabCalibration);
  return calibrationPage_;
}
ControlPage* MainWindow::ControlTab() const {
  tabs_->Page(kTabOther);
  return controlPage_;
}
HistoryPage* MainWindow::HistoryTab() const {
  tabs_->Page(kTabHistory);
  return historyPage_;
}
TrendsPage* MainWindow::TrendsTab() const {
  tabs_->Page(kTabTrends);
  return trendsPage_;
}

QWidget* MainWindow::MakePackPage() {
  packPage_ = new PackInfoPage;
  packPage_->Relabel(lang_);
  if (lastPack_ && packPage_->ShowPackStatus(*lastPack_, link_.readRtc)) poller_->RequestClockWrite();
  packPage_->SetValuesLive(liveScope_ == PollScope::kSingleBoard);
  return packPage_;
}

QWidget* MainWindow::MakeParameterPage() {
  parameterPage_ = new ParameterPage([this] { return BoardTarget{link_, address_, chipType_}; });
  parameterPage_->Relabel(lang_);
  parameterPage_->ChipTypeChanged(chipType_);
  // A read shows no message when it succeeds: the status line says so.
  connect(parameterPage_, &ParameterPage::ReadEnded, this, [this](bool done) {
    if (!done) return;
    OnMessageShown(parameterPage_, T("param.read.done", lang_), static_cast<int>(JobEnd::kSucceeded));
  });
  connect(parameterPage_, &ParameterPage::WriteEnded, this, [this](bool written) {
    OnMessageShown(parameterPage_, T(written ? "param.write.stored" : "param.write.not_done", lang_),
                   static_cast<int>(written ? JobEnd::kSucceeded : JobEnd::kFailed));
  });
  WatchJobs(parameterPage_);
  return parameterPage_;
}

QWidget* MainWindow::MakeHistoryPage() {
  historyPage_ = new HistoryPage([this] { return BoardTarget{link_, address_, chipType_}; });
  historyPage_->Relabel(lang_);
  if (lastLegacy_) historyPage_->ShowLegacyPacks(*lastLegacy_);
  WatchJobs(historyPage_);
  return historyPage_;
}

QWidget* MainWindow::MakeCalibrationPage() {
  calibrationPage_ = new CalibrationPage([this] { return BoardTarget{link_, address_, chipType_}; });
  calibrationPage_->Relabel(lang_);
  if (lastPack_) calibrationPage_->ShowCalibrationReadings(*lastPack_);
  WatchJobs(calibrationPage_);
  return calibrationPage_;
}

QWidget* MainWindow::MakeControlPage() {
  controlPage_ = new ControlPage([this] { return BoardTarget{link_, address_, chipType_}; });
  controlPage_->Relabel(lang_);
  WatchJobs(controlPage_);
  return controlPage_;
}

QWidget* MainWindow::MakeBankPage() {
  bankPage_ = new BankPage([this] { return BoardTarget{link_, address_, chipType_}; });
  bankPage_->Relabel(lang_);
  // A double-click on a pack's row: that pack on the pack page.
  connect(bankPage_, &BankPage::OpenPack, this, [this](int address) {
    addressSelector_->setCurrentIndex(address);
    tabs_->SelectPage(kTabPackInfo);
  });
  return bankPage_;
}

QWidget* MainWindow::MakeParallelPage() {
  parallelPage_ = new ParallelPage;
  parallelPage_->Relabel(lang_);
  if (lastParallel_) parallelPage_->ShowParallelSummary(*lastParallel_);
  parallelPage_->SetValuesLive(liveScope_ == PollScope::kAllPacksParallel);
  return parallelPage_;
}

QWidget* MainWindow::MakeTrendsPage() {
  trendsPage_ = new TrendsPage(&liveTrend_);
  trendsPage_->Relabel(lang_);
  return trendsPage_;
}

// A job starting shows on the status line; how it ended comes with its
// closing message (OnMessageShown).
void MainWindow::WatchJobs(QWidget* page) {
  for (JobRunner* runner : page->findChildren<JobRunner*>()) {
    connect(runner, &JobRunner::Started, this, [this, page] {
      jobStatus_ = Qs(TrFill("shell.job.running", lang_, {{"page", PageNameOf(page).toStdString()}}));
      statusShown_ = kStatusJob;
      ShowStatus();
    });
  }
}

namespace {
// `widget` is `ancestor` or lies within it, dialogs included.
bool Within(const QWidget* ancestor, const QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (widget == ancestor) return true;
  return false;
}
}  // namespace

// The tab a widget sits on, or the title of the dialog it belongs to.
QString MainWindow::PageNameOf(const QWidget* widget) const {
  for (int t = 0; t < tabs_->Count(); ++t) {
    if (tabs_->PageMade(t) && Within(tabs_->Page(t), widget)) return tabs_->Title(t).simplified();
  }
  return widget ? widget->window()->windowTitle() : QString();
}

// Every message a page or dialog of this window shows: the status line
// says it (its first line, after the page's name), and a job that ended
// well clears the no-answer note.
void MainWindow::OnMessageShown(QWidget* parent, const QString& text, int end) {
  // The window's own messages (no port) are not a page's job.
  if (!parent || parent == this || !Within(this, parent)) return;
  const QString line = text.section('\n', 0, 0).trimmed();
  if (line.isEmpty()) return;
  jobStatus_ = Qs(TrFill("shell.job.ended", lang_,
                         {{"page", PageNameOf(parent).toStdString()}, {"message", line.toStdString()}}));
  statusShown_ = kStatusJob;
  ShowStatus();
  if (static_cast<JobEnd>(end) == JobEnd::kSucceeded) {
    lastAnswer_ = QTime::currentTime().toString("HH:mm:ss");
    silent_ = false;
    ShowNoAnswer();
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape never close or trigger anything here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::OpenAtFittingSize() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QSize least = minimumSizeHint();
  const WindowSize size = FitWindowSize(LoadWindowSize(options_.settingsPath), {area.width(), area.height()},
                                        {least.width(), least.height()});
  resize(size.width, size.height);
  if (area.isValid()) move(area.topLeft() + QPoint((area.width() - size.width) / 2, (area.height() - size.height) / 2));
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (framed_) return;
  framed_ = true;
  // The window manager's frame is known once the window is up: the whole
  // frame, title bar included, goes inside the available area.
  QTimer::singleShot(0, this, [this] {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame)) return;
    const QSize extra = frame.size() - size();
    resize(std::min(width(), area.width() - extra.width()), std::min(height(), area.height() - extra.height()));
    move(area.topLeft());
  });
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  QTimer::singleShot(0, this, &MainWindow::FirstPainted);
}

bool MainWindow::AnyJobRunning() const {
  const auto runners = findChildren<JobRunner*>();
  return std::any_of(runners.begin(), runners.end(), [](const JobRunner* r) { return r->IsRunning(); });
}

bool MainWindow::PageJobRunning() const {
  const auto runners = findChildren<JobRunner*>();
  return std::any_of(runners.begin(), runners.end(),
                     [this](const JobRunner* r) { return r != poller_->Runner() && r->IsRunning(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closeWaitOver_ || !AnyJobRunning()) {
    poller_->Stop();
    if (!isMaximized() && !isFullScreen()) (void)SaveWindowSize(options_.settingsPath, {width(), height()});
    event->accept();
    return;
  }
  event->ignore();
  if (closing_) return;
  // A page's job (a write, a calibration, a download...) is stopped only
  // when the technician agrees; a polling cycle simply ends.
  if (PageJobRunning() && !AskQuestion(this, T("shell.close_during_job.title", lang_), T("shell.close_during_job", lang_),
                                       T("confirm.yes", lang_), T("confirm.no", lang_))) {
    return;
  }
  if (!AnyJobRunning()) {
    // It ended while the question was open: close once this event is done.
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  poller_->Stop();
  closing_ = true;
  for (JobRunner* runner : findChildren<JobRunner*>()) runner->Cancel();
  setEnabled(false);
  status_->setText(T("shell.closing", lang_));
  WaitForJobsThenClose();
}

// Looks again every 20 ms on the event loop, so the jobs' last reports are
// delivered while the window waits; the window thread never blocks.
void MainWindow::WaitForJobsThenClose() {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto* check = new QTimer(this);
  check->setInterval(20);
  connect(check, &QTimer::timeout, this, [this, clock, check] {
    if (AnyJobRunning() && clock->elapsed() < kCloseWaitMs) return;
    check->stop();
    check->deleteLater();
    closeWaitOver_ = true;
    close();
  });
  check->start();
}

void MainWindow::SetLanguage(Language lang) {
  lang_ = lang;
  Relabel();
}

void MainWindow::Relabel() {
  // The summary and the status line start over in the new language: the
  // status reads "not connected" until the next cycle reports.
  ShowSummary();
  statusShown_ = kStatusNotConnected;
  ShowStatus();
  for (int t = 0; t < kTabCount; ++t) tabs_->SetPageTitle(t, TabTitle(t, lang_));
  commPort_->setText(T("shell.btn.comm_port", lang_));
  start_->setText(T("shell.btn.start", lang_));
  stop_->setText(T("shell.btn.stop", lang_));
  upgrade_->setText(T("shell.btn.upgrade", lang_));
  about_->setToolTip(T("about.button", lang_));
  saveData_->setText(T("log.save_data", lang_));
  addressCaption_->setText(T("shell.address", lang_));
  for (int a = 0; a < kDeviceAddressCount; ++a) addressSelector_->setItemText(a, DeviceAddressText(a, lang_));
  demoNote_->setText(T("shell.demo", lang_));
  ShowNoAnswer();
  languageRadios_[static_cast<size_t>(LanguageIndex(lang_))]->setChecked(true);
  if (packPage_) packPage_->Relabel(lang_);
  if (parameterPage_) parameterPage_->Relabel(lang_);
  if (calibrationPage_) calibrationPage_->Relabel(lang_);
  if (controlPage_) controlPage_->Relabel(lang_);
  if (historyPage_) historyPage_->Relabel(lang_);
  if (parallelPage_) parallelPage_->Relabel(lang_);
  if (bankPage_) bankPage_->Relabel(lang_);
  if (trendsPage_) trendsPage_->Relabel(lang_);
  ShowLogState(LogAppendResult::kWritten);
}

void MainWindow::ShowSummary() {
  if (!link_.HasPort()) {
    summary_->setText(T("shell.summary.no_port", lang_));
    return;
  }
  summary_->setText(Qs(TrFill("shell.summary.port", lang_,
                              {{"port", link_.portName}, {"baud", link_.baudRate}, {"bits", link_.dataBits}})));
}

void MainWindow::ShowStatus() {
  if (statusShown_ == kStatusNotConnected) status_->setText(T("shell.not_connected", lang_));
  else if (statusShown_ == kStatusStopped) status_->setText(T("poll.stopped", lang_));
  else if (statusShown_ == kStatusJob) status_->setText(jobStatus_);
  else status_->setText(T(ReadStatusKey(statusShown_).c_str(), lang_));
}

void MainWindow::ShowClock() {
  clock_->setText(QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"));
}

void MainWindow::OpenLinkSettings() {
  LinkSettingsDialog dialog(link_, lang_, {}, this);
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok) {
    AcceptLinkSettings(dialog.Settings());
  } else {
    // The scan may have chosen the first port found for an unconfigured
    // link; that choice stays for this run.
    link_.portIndex = dialog.Settings().portIndex;
    link_.portName = dialog.Settings().portName;
    poller_->SetLink(link_);
    ShowSummary();
  }
}

void MainWindow::AcceptLinkSettings(const LinkSettings& settings) {
  link_ = settings;
  link_.language = lang_;
  poller_->SetLink(link_);
  ShowSummary();  // in the chosen language, as every status text
  LinkSettings stored = link_;
  if (!options_.demoPort.empty() && stored.portName == options_.demoPort) {
    // The demo board lives only in this run: keep the real port on file.
    const LinkSettings onFile = LoadLinkSettings(options_.settingsPath);
    stored.portIndex = onFile.portIndex;
    stored.portName = onFile.portName;
  }
  SaveLinkSettings(options_.settingsPath, stored);  // a read-only folder keeps them for this run only
  // The port-busy flag is not touched: the window holds it at no time, and
  // freeing it here would let a second job onto a line a running job owns.
}

void MainWindow::StartPolling() {
  if (!link_.HasPort()) {
    ShowMessage(this, QMessageBox::Critical, T("title.error", lang_), T("poll.no_port", lang_));
    return;
  }
  commPort_->setEnabled(false);
  start_->hide();
  stop_->show();
  // Silence is counted from the first request of this run of polling.
  lastAnswer_ = QTime::currentTime().toString("HH:mm:ss");
  silent_ = false;
  ShowNoAnswer();
  poller_->SetLink(link_);
  poller_->SetAddress(address_);
  poller_->Start();
}

void MainWindow::StopPolling() {
  commPort_->setEnabled(true);
  // Hide before show: with both buttons in the row for a moment the row is
  // wider than a small screen and the window would grow past it for good.
  stop_->hide();
  start_->show();
  poller_->Stop();
  statusShown_ = kStatusStopped;
  ShowStatus();
  // Nobody asks the board any more: nothing to say about its silence.
  silent_ = false;
  ShowNoAnswer();
}

void MainWindow::OnCycleStarted() { ShowPollStatus(kReadStatusUnderWay); }

void MainWindow::ShowPollStatus(int readStatusNumber) {
  if (readStatusNumber == 0) return;
  statusShown_ = poller_->IsStopped() ? kStatusStopped : readStatusNumber;
  ShowStatus();
}

void MainWindow::ShowLiveness(PollOutcome outcome, uint8_t address) {
  const bool failed = outcome == PollOutcome::kFailed || outcome == PollOutcome::kPortError;
  liveScope_ = outcome == PollOutcome::kDone ? PollScopeOf(address) : PollScope::kNone;
  if (packPage_) packPage_->SetValuesLive(liveScope_ == PollScope::kSingleBoard);
  if (parallelPage_) parallelPage_->SetValuesLive(liveScope_ == PollScope::kAllPacksParallel);
  if (!failed) lastAnswer_ = QTime::currentTime().toString("HH:mm:ss");
  silent_ = failed && !poller_->IsStopped();
  ShowNoAnswer();
}

void MainWindow::ShowNoAnswer() {
  noAnswer_->setVisible(silent_);
  if (silent_) noAnswer_->setText(Qs(TrFill("shell.no_answer_since", lang_, {{"time", lastAnswer_.toStdString()}})));
}

void MainWindow::ForgetLiveValues() {
  if (packPage_) packPage_->SetValuesLive(false);
  if (parallelPage_) parallelPage_->SetValuesLive(false);
  liveScope_ = PollScope::kNone;
  liveTrend_.SetBoardAddress(address_);
  // Another board: its silence is counted from now.
  lastAnswer_ = QTime::currentTime().toString("HH:mm:ss");
  silent_ = false;
  ShowNoAnswer();
}

void MainWindow::OnCycleEnded(PollResult result, uint8_t address, std::shared_ptr<const PollRecords> records) {
  if (result.outcome == PollOutcome::kDone) {
    switch (PollScopeOf(address)) {
      case PollScope::kSingleBoard:
        lastPack_ = records->pack;
        if (PackPage()->ShowPackStatus(records->pack, link_.readRtc)) poller_->RequestClockWrite();
        if (calibrationPage_) calibrationPage_->ShowCalibrationReadings(records->pack);
        // The trend keeps every reading, shown or not.
        if (trendsPage_) trendsPage_->AddPackStatus(records->pack);
        else liveTrend_.Add(records->pack, QDateTime::currentMSecsSinceEpoch());
        if (loggingOn_) ShowLogState(log_.AppendLogRow(records->pack));
        break;
      case PollScope::kAllPacksParallel:
        lastParallel_ = std::make_unique<ParallelSummary>(records->parallel);
        if (parallelPage_) parallelPage_->ShowParallelSummary(records->parallel);
        break;
      case PollScope::kAllPacksLegacy:
        lastLegacy_ = std::make_unique<LegacyPackList>(records->legacy);
        if (historyPage_) historyPage_->ShowLegacyPacks(records->legacy);
        break;
      case PollScope::kNone: break;
    }
  }
  ShowLiveness(result.outcome, address);
  ShowPollStatus(ReadStatusNumber(result.outcome, address));
  if (result.outcome != PollOutcome::kPortError) emit RecordsShown(result.outcome, address);
}

void MainWindow::OnSaveDataToggled(bool on) {
  if (!on) {
    loggingOn_ = false;
    ShowLogState(LogAppendResult::kWritten);
    return;
  }
  const QString path = chooseLogFile_(this, DefaultLogName());
  auto untick = [this] {
    const QSignalBlocker block(saveData_);
    saveData_->setChecked(false);
    loggingOn_ = false;
  };
  if (path.isEmpty()) {
    untick();
    return;
  }
  const QFileInfo info(path);
  const std::string directory = QDir::toNativeSeparators(info.absolutePath()).toStdString() + "/";
  if (!log_.Start(directory, info.fileName().toStdString())) {
    untick();
    ShowMessage(this, QMessageBox::Critical, T("log.error_title", lang_), T("log.open_error", lang_));
    return;
  }
  loggingOn_ = true;
  ShowLogState(LogAppendResult::kWritten);
}

void MainWindow::ShowLogState(LogAppendResult result) {
  logState_->setVisible(loggingOn_);
  if (loggingOn_) {
    const QString path = Qs(log_.CurrentPath());
    logState_->setText(Qs(TrFill("shell.log.running", lang_,
                                 {{"file", QFileInfo(path).fileName().toStdString()}, {"rows", log_.RowsWritten()}})));
    logState_->setToolTip(path);
  }
  const int waiting = static_cast<int>(log_.WaitingRows());
  if (!loggingOn_ || (waiting == 0 && result == LogAppendResult::kWritten)) {
    logWarning_->hide();
    return;
  }
  const QString text = result == LogAppendResult::kDropped
                           ? T("shell.log.dropped", lang_)
                           : Qs(TrFill("shell.log.waiting", lang_, {{"rows", waiting}}));
  logWarning_->setText(text);
  logWarning_->setToolTip(Qs(log_.CurrentPath()));
  logWarning_->show();
}

void MainWindow::OpenUpgradeDialog() {
  UpgradeDialog dialog(link_, address_, lang_, this);
  if (options_.demoBootTarget) dialog.SetBootTargetHook(options_.demoBootTarget);
  dialog.exec();
}

}  // namespace mt::gui
