#pragma once
// The upgrade dialog: the boot loader's speed, the chip family and a HEX
// file; what the file covers, shown as soon as both are known; the download
// on the job runner with its progress, elapsed seconds and a cancel button.
// The dialog never touches the serial line itself.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/comm/link_settings.h"
#include "core/firmware/boot_download.h"
#include "core/firmware/hex_image.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace mt::gui {

class JobRunner;
class TextProgressCtrl;

// The choices the dialog remembers for the lifetime of the program (not in
// the settings file): the boot baud index, the chip and the last path.
struct UpgradeChoices {
  int baudIndex = 2;  // 38400
  int chip = 0;       // AVR
  QString path;
};
UpgradeChoices& RememberedUpgradeChoices();

class UpgradeDialog : public QDialog {
  Q_OBJECT

 public:
  UpgradeDialog(const LinkSettings& link, uint8_t address, Language lang, QWidget* parent = nullptr);
  ~UpgradeDialog() override;

  // The file chooser behind "..."; tests answer it themselves.
  using FileChooser = std::function<QString(QWidget* parent, const QString& filter)>;
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  // Told the chip and boot speed just before a download starts (the demo
  // board's boot loader follows them).
  using BootTargetHook = std::function<void(ChipFamily chip, uint32_t bootBaud)>;
  void SetBootTargetHook(BootTargetHook hook) { bootTarget_ = std::move(hook); }

  // Presses the download button (what a click does).
  void StartDownload();
  // Asks a running download to stop between packets.
  void CancelDownload();
  bool Busy() const { return busy_; }

  QComboBox* BaudList() const { return baudList_; }
  QComboBox* ChipList() const { return chipList_; }
  QLineEdit* PathEdit() const { return pathEdit_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* DownloadButton() const { return download_; }
  QPushButton* CancelButton() const { return cancel_; }
  TextProgressCtrl* Progress() const { return progress_; }
  QLabel* ElapsedText() const { return elapsed_; }
  QLabel* FileSummary() const { return summary_; }

 signals:
  // After the outcome message of a download attempt (tests wait on it).
  void DownloadEnded(mt::DownloadOutcome outcome);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Relabel();
  void Browse();
  void ShowFileSummary();
  void SetControlsEnabled(bool enabled);
  void OnPortTaken();
  void ShowElapsed();
  void EndAttempt(const DownloadResult& result);
  // True when the dialog may close now; asks first during a download.
  bool MayClose();

  LinkSettings link_;
  uint8_t address_;
  Language lang_;
  HexImage image_;
  JobRunner* runner_ = nullptr;
  QTimer* seconds_ = nullptr;
  QElapsedTimer clock_;  // since the port was taken
  bool busy_ = false;
  bool portTaken_ = false;  // this attempt's download had the port
  bool closeWhenDone_ = false;
  FileChooser chooseFile_;
  BootTargetHook bootTarget_;

  QLabel* baudLabel_ = nullptr;
  QComboBox* baudList_ = nullptr;
  QLabel* chipLabel_ = nullptr;
  QComboBox* chipList_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLabel* summary_ = nullptr;
  TextProgressCtrl* progress_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QPushButton* download_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace mt::gui
