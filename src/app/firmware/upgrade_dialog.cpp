/*
 * Runs the firmware upgrade dialog: the user picks a boot baud, a chip family and a HEX file, and
 * the file is loaded and checked against the chip whenever the path or chip changes. The download
 * button loads the file again, then hands the job runner a request and a copy of the image. The
 * runner's Progress signal drives the bar, and OnPortTaken (posted back once the port is held)
 * starts the elapsed clock. The completion callback gives the controls back, shows the outcome and
 * emits DownloadEnded. busy_ blocks a second start and makes closing ask first; a confirmed close
 * cancels, and the completion callback closes the dialog through closeWhenDone_.
 */
#include "app/firmware/upgrade_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/controls/text_progress_ctrl.h"
#include "app/firmware/download_job.h"
#include "app/shell/file_filter.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/comm/delay.h"
#include "core/firmware/chip_family.h"
#include "core/firmware/firmware_messages.h"
#include "core/text/fill.h"
#include "core/text/units.h"

namespace mt::gui {
namespace {

const QColor kBarColour(26, 255, 26);
// How often the elapsed time is looked at: it shows tenths of a second (a
// download at 38400 baud is half done within a second), read off a clock,
// not counted ticks, so a busy moment never makes it lag.
constexpr int kElapsedRefreshMs = 100;

QString ElapsedSeconds(int64_t milliseconds) { return Qs(StopwatchText(milliseconds)); }

// Joins the outcome's message with its detail; an empty detail adds no second line.
QString LoadFailureText(HexLoadOutcome code, const HexLoadDetail& detail, Language lang) {
  const std::string where = HexLoadDetailText(code, detail, lang);
  return Qs(HexLoadMessage(code, lang)) + (where.empty() ? QString() : "\n" + Qs(where));
}

}  // namespace

// A function-local static, so the choices outlive each dialog; the constructor reads them, while
// Browse and StartDownload write them.
UpgradeChoices& RememberedUpgradeChoices() {
  static UpgradeChoices choices;
  return choices;
}

UpgradeDialog::UpgradeDialog(const LinkSettings& link, uint8_t address, Language lang, QWidget* parent)
    : QDialog(parent), link_(link), address_(address), lang_(lang) {
  setModal(true);
  // Parented to the dialog, so Qt deletes the runner with it.
  runner_ = new JobRunner(this);
  seconds_ = new QTimer(this);
  seconds_->setInterval(kElapsedRefreshMs);

  baudLabel_ = new QLabel(this);
  baudList_ = new QComboBox(this);
  // The list's positions are the array's positions: StartDownload indexes kBootBaudRates with the
  // list's current index, so both must keep the same order.
  for (const uint32_t baud : kBootBaudRates) baudList_->addItem(QString::number(baud));
  chipLabel_ = new QLabel(this);
  chipList_ = new QComboBox(this);
  // The list follows ChipFamilies()'s order; ChipFamilyFromIndex maps an index back and yields
  // nothing for one it does not know, which both ShowFileSummary and StartDownload treat as no
  // chip.
  for (const ChipFamilyInfo& family : ChipFamilies()) chipList_->addItem(Qs(std::string_view(family.label)));
  pathLabel_ = new QLabel(this);
  pathEdit_ = new QLineEdit(this);
  // Room for a usual path whole; a longer one shows its start, the file's
  // name is in the summary beneath and the whole path in the tooltip.
  pathEdit_->setMinimumWidth(pathEdit_->fontMetrics().horizontalAdvance(QString(52, QChar('n'))));
  browse_ = new QPushButton("...", this);
  // The text's width plus 24 pixels, so the button does not stretch in the grid's third column.
  browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance("...") + 24);
  summary_ = new QLabel(this);
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress_ = new TextProgressCtrl(this);
  progress_->SetBarColour(kBarColour);
  // Dark figures read on the green bar and on the empty part alike.
  progress_->SetTextColours(Qt::black, palette().color(QPalette::WindowText));
  progress_->SetRange(0, 100);
  timeLabel_ = new QLabel(this);
  elapsed_ = new QLabel(this);
  elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for five digits of seconds and a tenth, so the label keeps its width as the time grows.
  elapsed_->setMinimumWidth(elapsed_->fontMetrics().horizontalAdvance("00000.0 s"));
  download_ = new QPushButton(this);
  download_->setDefault(true);
  cancel_ = new QPushButton(this);
  // Hidden until SetControlsEnabled(false) shows it for a download.
  cancel_->setVisible(false);
  for (QPushButton* b : {download_, cancel_}) b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

  auto* grid = new QGridLayout;
  grid->addWidget(baudLabel_, 0, 0);
  grid->addWidget(baudList_, 0, 1, 1, 2);
  grid->addWidget(chipLabel_, 1, 0);
  grid->addWidget(chipList_, 1, 1, 1, 2);
  grid->addWidget(pathLabel_, 2, 0);
  grid->addWidget(pathEdit_, 2, 1);
  grid->addWidget(browse_, 2, 2);
  grid->addWidget(summary_, 3, 1, 1, 2);
  // An empty row of at least 6 pixels between the summary and the bar.
  grid->setRowMinimumHeight(4, 6);
  grid->addWidget(progress_, 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(timeLabel_);
  bottom->addWidget(elapsed_);
  bottom->addStretch(1);
  bottom->addWidget(cancel_);
  bottom->addWidget(download_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  const UpgradeChoices& remembered = RememberedUpgradeChoices();
  // These setters fire currentIndexChanged and textChanged before the connections below exist, so
  // the summary is filled by the explicit call further down.
  baudList_->setCurrentIndex(remembered.baudIndex);
  chipList_->setCurrentIndex(remembered.chip);
  pathEdit_->setText(remembered.path);
  pathEdit_->setCursorPosition(0);
  elapsed_->setText(ElapsedSeconds(0));
  Relabel();
  ShowFileSummary();

  connect(browse_, &QPushButton::clicked, this, &UpgradeDialog::Browse);
  connect(download_, &QPushButton::clicked, this, &UpgradeDialog::StartDownload);
  connect(cancel_, &QPushButton::clicked, this, &UpgradeDialog::CancelDownload);
  connect(pathEdit_, &QLineEdit::textChanged, this, &UpgradeDialog::ShowFileSummary);
  // Each edit copies the whole path into the tooltip, since the field may show only its start.
  connect(pathEdit_, &QLineEdit::textChanged, pathEdit_, &QLineEdit::setToolTip);
  connect(chipList_, &QComboBox::currentIndexChanged, this, &UpgradeDialog::ShowFileSummary);
  connect(seconds_, &QTimer::timeout, this, &UpgradeDialog::ShowElapsed);
  // The worker's progress reaches the bar through this signal; SetPos repaints only when the
  // filled width changes.
  connect(runner_, &JobRunner::Progress, progress_, &TextProgressCtrl::SetPos);
}

UpgradeDialog::~UpgradeDialog() = default;

void UpgradeDialog::Relabel() {
  setWindowTitle(T("firmware.dialog.caption", lang_));
  baudLabel_->setText(T("firmware.dialog.baud", lang_));
  chipLabel_->setText(T("firmware.dialog.chip", lang_));
  pathLabel_->setText(T("firmware.dialog.path", lang_));
  timeLabel_->setText(T("firmware.dialog.time", lang_));
  download_->setText(T("firmware.dialog.download", lang_));
  cancel_->setText(T("firmware.dialog.cancel", lang_));
}

void UpgradeDialog::Browse() {
  const QString filter = QtFileFilter(Tr("firmware.dialog.filter", lang_));
  QString path;
  // A chooser given through SetFileChooser replaces the file dialog; an empty path from either
  // means nothing was chosen.
  if (chooseFile_) {
    path = chooseFile_(this, filter);
  } else {
    QFileDialog dialog(this, QString(), QFileInfo(pathEdit_->text()).absolutePath(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("hex");
    dialog.selectFile("*.hex");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
  }
  // A cancelled choice leaves the field and the remembered path as they were.
  if (path.isEmpty()) return;
  pathEdit_->setText(path);
  pathEdit_->setCursorPosition(0);
  // Remembered at once, so a dialog opened later offers this file even if no download followed.
  RememberedUpgradeChoices().path = path;
}

// What the chosen file covers for the chosen chip, before anything is sent:
// a wrong file shows here, in red, with the reason the download would give.
void UpgradeDialog::ShowFileSummary() {
  const QString path = pathEdit_->text();
  const auto chip = ChipFamilyFromIndex(chipList_->currentIndex());
  if (path.isEmpty() || !chip) {
    summary_->clear();
    return;
  }
  HexImage image;
  HexLoadDetail detail;
  // Loads into a local image, leaving image_ (the one downloads use) untouched; the file is read
  // again on each path edit and chip change.
  const HexLoadOutcome code = image.Load(path.toStdString(), *chip, &detail);
  QString text;
  bool fine = false;
  if (code != HexLoadOutcome::kDone) {
    text = LoadFailureText(code, detail, lang_);
  } else {
    // The file's name first: the path field may show only its start.
    text = QFileInfo(path).fileName() + ": " + Qs(HexImageSummary(image, lang_));
    fine = image.FitsChip();
    if (!fine) text += "\n" + Qs(TooManyBlocksMessage(lang_));
  }
  // An empty style sheet restores the default colour; a failed load or an image that does not fit
  // shows in the error colour.
  summary_->setStyleSheet(fine ? QString() : QString("color: #c01c28;"));
  summary_->setText(text);
}

void UpgradeDialog::SetControlsEnabled(bool enabled) {
  baudList_->setEnabled(enabled);
  chipList_->setEnabled(enabled);
  browse_->setEnabled(enabled);
  download_->setEnabled(enabled);
  // Read-only rather than disabled, so the path can still be selected and scrolled during a
  // download.
  pathEdit_->setReadOnly(!enabled);
  cancel_->setVisible(!enabled);
  cancel_->setEnabled(!enabled);
  // CancelDownload disables the button and changes its text; both are reset here for the next
  // attempt.
  cancel_->setText(T("firmware.dialog.cancel", lang_));
}

void UpgradeDialog::StartDownload() {
  // A second press while a download runs does nothing.
  if (busy_) return;
  // Taken before any message or file load, so RunUpgradeJob's port wait limit counts from the
  // press, including the loading time.
  const int64_t pressedAt = TickMs();
  const QString path = pathEdit_->text();
  const QString error = T("firmware.caption.error", lang_);
  const QString loadError = T("firmware.caption.load_error", lang_);
  if (path.isEmpty()) {
    ShowMessage(this, QMessageBox::Warning, error, T("firmware.dialog.empty_path", lang_));
    return;
  }
  // Remembered before the checks below, so a reopened dialog offers them even when this attempt
  // stops at a message.
  UpgradeChoices& remembered = RememberedUpgradeChoices();
  remembered.baudIndex = baudList_->currentIndex();
  remembered.chip = chipList_->currentIndex();
  remembered.path = path;
  const auto chosen = ChipFamilyFromIndex(chipList_->currentIndex());
  if (!chosen) {
    ShowMessage(this, QMessageBox::Warning, error, T("firmware.dialog.unsupported_ic", lang_));
    return;
  }  const ChipFamily chip = *chosen;

  HexLoadDetail detail;
  const HexLoadOutcome code = image_.Load(path.toStdString(), chip, &detail);
  // A file that does not load says why; the block count is judged only on
  // the file just loaded (a failed load keeps the last good image, whose
  // count says nothing about this file).
  if (code != HexLoadOutcome::kDone) {
    ShowMessage(this, QMessageBox::Warning, loadError, LoadFailureText(code, detail, lang_));
    return;
  }
  if (!image_.FitsChip()) {
    ShowMessage(this, QMessageBox::Warning, loadError, Qs(TooManyBlocksMessage(lang_)));
    return;
  }

  UpgradeJobRequest request;
  request.download.link = link_;
  request.download.address = address_;
  request.download.bootBaud = kBootBaudRates[baudList_->currentIndex()];
  request.download.family = chip;
  request.pressedAtMs = pressedAt;
  // Runs on the window thread once the job holds the port.
  request.started = [this] { OnPortTaken(); };
  // Told before the job starts, so a simulated boot loader can follow the chosen chip and speed.
  if (bootTarget_) bootTarget_(chip, request.download.bootBaud);

  busy_ = true;
  // Cleared for each attempt; the completion uses it to tell a cancel while still waiting for the
  // port from one during the transfer.
  portTaken_ = false;
  SetControlsEnabled(false);
  progress_->SetPos(0);
  // The job captures this copy and the request by value, so a later load into image_ cannot change
  // what the worker reads.
  const HexImage image = image_;
  const bool started = runner_->Start(
      [request, image](JobContext& ctx) { return RunUpgradeJob(request, image, ctx); },
      [this](const DownloadResult& result) {
        // Stops the refresh only; the last elapsed time stays on screen.
        seconds_->stop();
        busy_ = false;
        SetControlsEnabled(true);
        if (result.outcome == DownloadOutcome::kPortBusy) {
          ShowMessage(this, QMessageBox::Question, T("firmware.caption.load_error", lang_),
                      T("firmware.dialog.port_busy", lang_));
        } else if (result.outcome == DownloadOutcome::kCancelled && !portTaken_) {
          ShowMessage(this, QMessageBox::Information, T("firmware.caption.notice", lang_),
                      T("firmware.dialog.cancelled_waiting", lang_));
        } else {
          EndAttempt(result);
        }
        // Emitted after the message, for each outcome this callback receives.
        emit DownloadEnded(result.outcome);
        // Set by MayClose after the user agreed to close mid-download; cleared first so the close
        // happens once, and the base reject is called so no question is asked again.
        if (closeWhenDone_) {
          closeWhenDone_ = false;
          QDialog::reject();
        }
      });
  // A refused start undoes busy_ and gives the controls back at once.
  if (!started) {
    busy_ = false;
    SetControlsEnabled(true);
  }
}

void UpgradeDialog::OnPortTaken() {
  portTaken_ = true;
  // Counted from the port being taken, so the time excludes the wait for the port.
  clock_.start();
  elapsed_->setText(ElapsedSeconds(0));
  seconds_->start();
}

void UpgradeDialog::ShowElapsed() {
  const QString text = ElapsedSeconds(clock_.elapsed());
  // The clock is read, not ticks counted; the label is set only when its text differs.
  if (elapsed_->text() != text) elapsed_->setText(text);
}

void UpgradeDialog::EndAttempt(const DownloadResult& result) {
  // The message names where and why a download failed (the handshake, a
  // block, the closing packets).
  const QString text = Qs(DownloadResultMessage(result, lang_));
  // A cancel after the port was taken is a warning, a success an information, and any other
  // outcome an error; the JobEnd value tells ShowMessage how the job ended.
  switch (result.outcome) {
    case DownloadOutcome::kDone:
      ShowMessage(this, QMessageBox::Information, T("firmware.caption.ok", lang_), text, JobEnd::kSucceeded);
      break;
    case DownloadOutcome::kCancelled:
      ShowMessage(this, QMessageBox::Warning, T("firmware.caption.notice", lang_), text, JobEnd::kFailed);
      break;
    default:
      ShowMessage(this, QMessageBox::Critical, T("firmware.caption.error", lang_), text, JobEnd::kFailed);
      break;
  }
}

void UpgradeDialog::CancelDownload() {
  // Nothing to cancel when idle.
  if (!busy_) return;
  runner_->Cancel();
  // Disabled so the cancel cannot be asked twice; SetControlsEnabled enables it again.
  cancel_->setEnabled(false);
  cancel_->setText(T("firmware.dialog.cancelling", lang_));
}

bool UpgradeDialog::MayClose() {
  if (!busy_) return true;
  if (!AskQuestion(this, T("firmware.caption.notice", lang_), T("firmware.dialog.close_during_download", lang_))) {
    return false;
  }
  // The download stops at its next packet; the dialog closes once it has.
  closeWhenDone_ = true;
  CancelDownload();
  return false;
}

// The title bar's close goes through the same question as reject.
void UpgradeDialog::closeEvent(QCloseEvent* event) {
  if (MayClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Escape and other rejects go through MayClose as well.
void UpgradeDialog::reject() {
  if (MayClose()) QDialog::reject();
}

}  // namespace mt::gui
