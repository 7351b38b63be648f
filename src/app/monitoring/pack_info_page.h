#pragma once
// The pack information page: the cell list (number, voltage, balancing,
// probe temperatures, ambient and board temperature and the board's clock),
// the pack's summary figures, the state-of-charge gauge, the two MOSFET
// switches and one indicator per protection and alarm bit.
#include <QWidget>
#include <array>
#include <memory>

#include "core/monitoring/board_clock.h"
#include "core/monitoring/pack_status.h"
#include "core/text/language.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace mt::gui {

class BatteryGauge;

// The twelve value fields, in the order of the summary.
enum class PackField {
  kTotalVoltage, kCurrent, kAverageCell, kHighestCell, kLowestCell, kDifference,
  kCycles, kNominalCapacity, kRemainingCapacity, kSoftwareVersion, kProductionDate, kHardwareInfo,
};
inline constexpr int kPackFieldCount = 12;

class PackInfoPage : public QWidget {
  Q_OBJECT

 public:
  explicit PackInfoPage(QWidget* parent = nullptr);

  // Shows a record of a successful single-board cycle. Returns true when the
  // board's clock should be set from the PC (READ_RTC on, list rebuilt, and
  // the board's clock more than a minute off or not a valid time).
  bool ShowPackStatus(const PackStatus& status, bool readRtc);
  void Relabel(Language lang);
  // Live: the values are the last good cycle's of the board polled now.
  // Not live (before the first good cycle, after a failed one, after a
  // change of address): every value, list entry, gauge and indicator is
  // greyed and keeps what it showed.
  void SetValuesLive(bool live);
  bool ValuesLive() const { return live_; }

  QTableWidget* CellList() const { return cellList_; }
  BatteryGauge* Gauge() const { return gauge_; }
  QLineEdit* Field(PackField field) const { return fields_[static_cast<size_t>(field)]; }
  bool ProtectionLit(int bit) const;
  bool AlarmLit(int bit) const;
  QLabel* ProtectionLamp(int bit) const { return protectionLamps_[static_cast<size_t>(bit)]; }
  QLabel* ProtectionCaption(int bit) const { return protectionCaptions_[static_cast<size_t>(bit)]; }
  bool ChargeFetShownOn() const;
  bool DischargeFetShownOn() const;
  int ListRebuilds() const { return rebuilds_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildCellListRows(int rows);
  void SetCell(int row, int column, const QString& text);
  void ShowLamp(QLabel* lamp, QLabel* caption, bool lit);

  QTableWidget* cellList_ = nullptr;
  BatteryGauge* gauge_ = nullptr;
  std::array<QLineEdit*, kPackFieldCount> fields_{};
  std::array<QLabel*, kPackFieldCount + 2> captions_{};
  // Off and on pictures of the charge and discharge switches.
  std::array<QLabel*, 2> fetOff_{};
  std::array<QLabel*, 2> fetOn_{};
  std::array<QLabel*, 16> protectionLamps_{};
  std::array<QLabel*, 16> protectionCaptions_{};
  std::array<QLabel*, 15> alarmLamps_{};
  std::array<QLabel*, 15> alarmCaptions_{};
  BoardClockTrigger clockTrigger_;  // the cell list's layout and the clock check
  Language lang_ = Language::kSimplified;  // of the captions and the values shown (balancing, the "other" column)
  // The record shown, for a change of language.
  std::unique_ptr<PackStatus> last_;
  bool lastReadRtc_ = false;
  int rebuilds_ = 0;
  bool live_ = true;
};

}  // namespace mt::gui
