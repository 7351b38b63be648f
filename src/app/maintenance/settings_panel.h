#pragma once
// The board settings on the control functions page: the hour count (set
// under an eight-character password, read back) and the six passwords, in
// a group shown in the Simplified Chinese interface only; the inverter
// protocols on the RS485 and CAN ports; the charge and discharge limits
// reported to an inverter. Password fields are masked and emptied as soon
// as they are read; the passwords never reach a log.
#include <QWidget>
#include <array>

#include "app/maintenance/board_job.h"
#include "core/maintenance/board_settings.h"
#include "core/text/language.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mt::gui {

class JobRunner;

class SettingsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsPanel(TargetSource target, QWidget* parent = nullptr);
  ~SettingsPanel() override;

  void Relabel(Language lang);

  QGroupBox* TimeGroup() const { return timeGroup_; }
  QLineEdit* HoursToSet() const { return hoursToSet_; }
  QLineEdit* TimePassword() const { return timePassword_; }
  QLineEdit* HoursRead() const { return hoursRead_; }
  // 0 the authority password, 1..5 passwords 1 to 5.
  QLineEdit* Password(int i) const { return passwords_[static_cast<size_t>(i)]; }
  QPushButton* SetTimeButton() const { return setTime_; }
  QPushButton* ReadTimeButton() const { return readTime_; }
  QPushButton* SetPasswordsButton() const { return setPasswords_; }
  QComboBox* Rs485List() const { return rs485_; }
  QComboBox* CanList() const { return can_; }
  QPushButton* ReadProtocolsButton() const { return readProtocols_; }
  QPushButton* SetProtocolsButton() const { return setProtocols_; }
  QLineEdit* ChargeVoltage() const { return chargeVoltage_; }
  QLineEdit* ChargeCurrent() const { return chargeCurrent_; }
  QLineEdit* CutoffVoltage() const { return cutoffVoltage_; }
  QLineEdit* DischargeCurrent() const { return dischargeCurrent_; }
  QPushButton* ReadInverterButton() const { return readInverter_; }
  QPushButton* SetInverterButton() const { return setInverter_; }
  JobRunner* Runner() const { return runner_; }

 signals:
  // A job ended and its message (if any) was shown.
  void JobEnded();

 private:
  void StartSetTime();
  void StartReadTime();
  void StartSetPasswords();
  void StartReadProtocols();
  void StartSetProtocols();
  void StartReadInverter();
  void StartSetInverter();
  void SetBusy(bool busy);
  void ShowProtocolText(const std::string& text, const SettingsResult& result);
  void ShowLimits(const InverterLimits& limits);
  // Runs `work(link, address, cancel, extra)`, which returns a
  // SettingsResult, through the board-job runner; `done(result, extra)` on
  // the window thread. A session that did not open shows its message
  // instead.
  template <typename Extra, typename Work, typename Done>
  void Run(SettingsJob job, Extra extra, Work work, Done done);

  TargetSource target_;
  JobRunner* runner_ = nullptr;
  Language lang_ = Language::kSimplified;

  QGroupBox* timeGroup_ = nullptr;
  QGroupBox* protocolGroup_ = nullptr;
  QGroupBox* inverterGroup_ = nullptr;
  QLineEdit* hoursToSet_ = nullptr;
  QLineEdit* timePassword_ = nullptr;
  QLineEdit* hoursRead_ = nullptr;
  std::array<QLineEdit*, kBoardPasswords> passwords_{};
  std::array<QLabel*, kBoardPasswords> passwordLabels_{};
  QLabel* timePasswordLabel_ = nullptr;
  std::array<QLabel*, 2> hourUnits_{};
  QPushButton* setTime_ = nullptr;
  QPushButton* readTime_ = nullptr;
  QPushButton* setPasswords_ = nullptr;
  QLabel* rs485Label_ = nullptr;
  QLabel* canLabel_ = nullptr;
  QComboBox* rs485_ = nullptr;
  QComboBox* can_ = nullptr;
  QPushButton* readProtocols_ = nullptr;
  QPushButton* setProtocols_ = nullptr;
  std::array<QLabel*, 4> limitLabels_{};
  std::array<QLabel*, 4> limitUnits_{};
  QLineEdit* chargeVoltage_ = nullptr;
  QLineEdit* chargeCurrent_ = nullptr;
  QLineEdit* cutoffVoltage_ = nullptr;
  QLineEdit* dischargeCurrent_ = nullptr;
  QPushButton* readInverter_ = nullptr;
  QPushButton* setInverter_ = nullptr;
};

}  // namespace mt::gui
