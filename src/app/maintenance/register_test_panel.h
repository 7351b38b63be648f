#pragma once
// The register test panel ("MODBUS TEST") on the control functions page: one
// Modbus RTU request to a device on the serial line, with the raw bytes of
// the request and of the reply shown as sent and received.
#include <QWidget>
#include <array>

#include "app/maintenance/board_job.h"
#include "core/text/language.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace mt::gui {

class JobRunner;

class RegisterTestPanel : public QWidget {
  Q_OBJECT

 public:
  explicit RegisterTestPanel(TargetSource target, QWidget* parent = nullptr);
  ~RegisterTestPanel() override;

  void Relabel(Language lang);

  QSpinBox* AddressField() const { return fields_[0]; }
  QSpinBox* FunctionField() const { return fields_[1]; }
  QSpinBox* RegisterField() const { return fields_[2]; }
  QSpinBox* LengthField() const { return fields_[3]; }
  QPushButton* SendButton() const { return send_; }
  QLineEdit* TxData() const { return tx_; }
  QPlainTextEdit* RxData() const { return rx_; }
  JobRunner* Runner() const { return runner_; }

 signals:
  // The exchange ended and its message (if any) was shown.
  void ExchangeEnded();

 private:
  void Send();

  TargetSource target_;
  JobRunner* runner_ = nullptr;
  Language lang_ = Language::kSimplified;
  QGroupBox* group_ = nullptr;
  std::array<QLabel*, 4> labels_{};
  std::array<QSpinBox*, 4> fields_{};
  QLabel* txLabel_ = nullptr;
  QLabel* rxLabel_ = nullptr;
  QLineEdit* tx_ = nullptr;
  QPlainTextEdit* rx_ = nullptr;
  QPushButton* send_ = nullptr;
};

}  // namespace mt::gui
