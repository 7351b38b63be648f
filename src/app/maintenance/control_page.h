#pragma once
// The "other functions" page: direct commands to the board (remaining
// capacity, MOSFET switches, balancing, leaving the setting mode), the board
// settings (hour count and passwords, inverter protocols and limits) and the
// Modbus register test panel. Every exchange is a board job off the window
// thread; each group has its own, so they take the port in turn.
#include <QWidget>
#include <array>

#include "app/maintenance/board_job.h"
#include "core/maintenance/direct_commands.h"
#include "core/text/language.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mt::gui {

class JobRunner;
class RegisterTestPanel;
class SettingsPanel;

class ControlPage : public QWidget {
  Q_OBJECT

 public:
  explicit ControlPage(TargetSource target, QWidget* parent = nullptr);
  ~ControlPage() override;

  void Relabel(Language lang);

  QPushButton* CommandButton(DirectCommand command) const {
    return commandButtons_[static_cast<size_t>(DirectCommandIndex(command))];
  }
  QLineEdit* CapacityField() const { return capacity_; }
  QCheckBox* ChargeOffBox() const { return chargeOff_; }
  QCheckBox* DischargeOffBox() const { return dischargeOff_; }
  JobRunner* CommandRunner() const { return runner_; }
  SettingsPanel* Settings() const { return settings_; }
  RegisterTestPanel* RegisterTest() const { return registerTest_; }

 signals:
  // A command has ended and its message was shown (tests wait on it).
  void CommandEnded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void StartCommand(DirectCommand command);
  void SetBusy(bool busy);

  TargetSource target_;
  JobRunner* runner_ = nullptr;
  Language lang_ = Language::kSimplified;
  QGroupBox* commandGroup_ = nullptr;
  std::array<QPushButton*, 6> commandButtons_{};
  QLineEdit* capacity_ = nullptr;
  QLabel* capacityUnit_ = nullptr;
  QCheckBox* chargeOff_ = nullptr;
  QCheckBox* dischargeOff_ = nullptr;
  SettingsPanel* settings_ = nullptr;
  RegisterTestPanel* registerTest_ = nullptr;
};

}  // namespace mt::gui
