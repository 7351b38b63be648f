#pragma once
// The calibration page: the technician types the true cell voltages,
// temperatures and currents read off a reference meter beside what the
// board reports now (and the difference, which the calibration corrects),
// and one button per step writes them into the board during one stay in its
// setting mode. Each step runs as a board job off the window thread.
#include <QWidget>
#include <array>
#include <optional>

#include "app/maintenance/board_job.h"
#include "core/maintenance/calibration.h"
#include "core/monitoring/pack_status.h"
#include "core/text/language.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mt::gui {

class ColumnFlow;
class JobRunner;

// Temperature rows: NTC1..NTC8, then AIR and PCB.
inline constexpr int kCalibrationNtcRows = static_cast<int>(kNtcReferenceRows);
inline constexpr int kCalibrationAirRow = kCalibrationNtcRows;
inline constexpr int kCalibrationPcbRow = kCalibrationNtcRows + 1;
inline constexpr int kCalibrationTemperatureRows = kCalibrationNtcRows + 2;

class CalibrationPage : public QWidget {
  Q_OBJECT

 public:
  explicit CalibrationPage(TargetSource target, QWidget* parent = nullptr);
  ~CalibrationPage() override;

  // The live column, from the record of the last polling cycle.
  void ShowCalibrationReadings(const PackStatus& status);
  void Relabel(Language lang);

  // Cells 1..32.
  QLineEdit* CellLive(int cell) const { return cellLive_[static_cast<size_t>(cell - 1)]; }
  QLineEdit* CellReference(int cell) const { return cellReference_[static_cast<size_t>(cell - 1)]; }
  QLabel* CellDifference(int cell) const { return cellDifference_[static_cast<size_t>(cell - 1)]; }
  // Rows 0..9 (kCalibrationAirRow, kCalibrationPcbRow).
  QLineEdit* TemperatureLive(int row) const { return tempLive_[static_cast<size_t>(row)]; }
  QLineEdit* TemperatureReference(int row) const { return tempReference_[static_cast<size_t>(row)]; }
  QLabel* TemperatureDifference(int row) const { return tempDifference_[static_cast<size_t>(row)]; }
  QLineEdit* ActualCurrent() const { return actualCurrent_; }
  QLineEdit* ChargeReference() const { return chargeReference_; }
  QLineEdit* DischargeReference() const { return dischargeReference_; }
  QPushButton* CalibrateButton() const { return calibrate_; }
  QPushButton* IdleButton() const { return idle_; }
  QPushButton* ChargeButton() const { return charge_; }
  QPushButton* DischargeButton() const { return discharge_; }
  JobRunner* Runner() const { return runner_; }

 signals:
  // A step has ended and its message was shown (tests wait on it).
  void StepEnded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Rows shown: the cells and probes of the last reading (all before one).
  int ShownCellRows() const;
  int ShownProbeRows() const;
  int RowsPerColumn() const;
  void ArrangeRows();
  void StartVoltageTemperature();
  void StartIdle();
  void StartCurrent(CalibrationStep step);
  void RunStep(CalibrationStep step, const CalibrationReferences& refs);
  void ShowDifferences();
  void SetBusy(bool busy);
  // A field's value, or a refusal shown and nullopt.
  std::optional<uint32_t> ReadUnsigned(QLineEdit* field, const QString& name, uint32_t max);

  TargetSource target_;
  JobRunner* runner_ = nullptr;
  Language lang_ = Language::kSimplified;
  std::optional<PackStatus> last_;

  QGroupBox* voltageGroup_ = nullptr;
  QGroupBox* currentGroup_ = nullptr;
  std::array<QLabel*, kMaxCells> cellNames_{};
  std::array<QLineEdit*, kMaxCells> cellLive_{};
  std::array<QLineEdit*, kMaxCells> cellReference_{};
  std::array<QLabel*, kMaxCells> cellDifference_{};
  std::array<QLabel*, kCalibrationTemperatureRows> tempNames_{};
  std::array<QLineEdit*, kCalibrationTemperatureRows> tempLive_{};
  std::array<QLineEdit*, kCalibrationTemperatureRows> tempReference_{};
  std::array<QLabel*, kCalibrationTemperatureRows> tempDifference_{};
  ColumnFlow* flow_ = nullptr;
  QGridLayout* rows_ = nullptr;
  int arrangedRows_ = 0;
  // Board / reference / difference over each column of rows (up to four of
  // cells and the temperature column).
  std::array<QLabel*, 15> headings_{};
  QLabel* actualCurrentLabel_ = nullptr;
  QLineEdit* actualCurrent_ = nullptr;
  QLineEdit* chargeReference_ = nullptr;
  QLineEdit* dischargeReference_ = nullptr;
  QLabel* chargeDifference_ = nullptr;
  QLabel* dischargeDifference_ = nullptr;
  std::array<QLabel*, 3> unitLabels_{};
  QPushButton* calibrate_ = nullptr;
  QPushButton* idle_ = nullptr;
  QPushButton* charge_ = nullptr;
  QPushButton* discharge_ = nullptr;
};

}  // namespace mt::gui
