#pragma once
// The parallel packs summary page: the bank's figures, its first 16 cells,
// the protection flags and which packs answer in the upper grid; one row per
// present pack in the lower grid; the bank's software version and charge
// voltage in two fields.
#include <QWidget>
#include <memory>

#include "core/monitoring/pack_status.h"
#include "core/text/language.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace mt::gui {

class ParallelPage : public QWidget {
  Q_OBJECT

 public:
  explicit ParallelPage(QWidget* parent = nullptr);

  void ShowParallelSummary(const ParallelSummary& summary);
  // Headings, fixed texts and the shown values in the new language; the
  // grids keep their rows.
  void Relabel(Language lang);
  // Not live (before the first good parallel cycle, after a failed one,
  // while another address is polled): the values are greyed and kept.
  void SetValuesLive(bool live);
  bool ValuesLive() const { return live_; }

  QTableWidget* UpperGrid() const { return upper_; }
  QTableWidget* LowerGrid() const { return lower_; }
  QLineEdit* SoftwareVersion() const { return softwareVersion_; }
  QLineEdit* ChargeVoltage() const { return chargeVoltage_; }

 private:
  void FillFixedTexts();
  void FitColumns();

  Language lang_ = Language::kSimplified;
  bool live_ = true;
  QTableWidget* upper_ = nullptr;
  QTableWidget* lower_ = nullptr;
  QLabel* softwareVersionLabel_ = nullptr;
  QLabel* chargeVoltageLabel_ = nullptr;
  QLineEdit* softwareVersion_ = nullptr;
  QLineEdit* chargeVoltage_ = nullptr;
  uint16_t presenceMask_ = 0;
  std::unique_ptr<ParallelSummary> last_;
};

}  // namespace mt::gui
