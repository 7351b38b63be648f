#pragma once
// The bank page: every pack of an RS485 bus side by side. The addresses to
// watch (from a scan of 0..15, editable), polled in turn through the job
// runner off the window thread, one sortable row a pack; a row whose pack
// did not answer in the last round is greyed with its last values, the packs
// that stand out are tinted with the reason in words (the one that needs
// attention most, more strongly), and a double-click opens that pack on the
// pack page. Below, the parameters across the bank (bank_params_panel.h).
#include <QWidget>
#include <chrono>
#include <map>
#include <vector>

#include "app/shell/board_target.h"
#include "core/bank/bank_row.h"
#include "core/text/language.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace mt::gui {

class JobRunner;
class BankParamsPanel;

// The columns of the pack table.
enum BankColumn {
  kBankAddress = 0, kBankHardware, kBankVoltage, kBankCurrent, kBankSoc, kBankLowest, kBankHighest, kBankSpread,
  kBankWarmest, kBankFets, kBankStates, kBankCycles, kBankAge, kBankColumnCount
};

class BankPage : public QWidget {
  Q_OBJECT

 public:
  explicit BankPage(TargetSource target, QWidget* parent = nullptr);
  ~BankPage() override;

  void Relabel(Language lang);

  // Scans 0..15 and puts the packs that answer in the address list.
  void Scan();
  // Polls the listed addresses in turn, one round a second (a scan first
  // when the list is empty), until StopWatching().
  void StartWatching();
  void StopWatching();
  bool Watching() const;
  // Shows one round's readings (what the polling job delivers).
  void ShowReadings(const std::vector<BankReading>& readings);
  // A row's reading is stale after this long without a new one.
  static constexpr int kStaleSeconds = 5;

  // The addresses in the list (empty when it holds none or no valid list).
  std::vector<int> ListedAddresses() const;
  QLineEdit* Addresses() const { return addresses_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Attention() const { return attention_; }
  QLabel* ScanResult() const { return scanResult_; }
  BankParamsPanel* Params() const { return params_; }
  JobRunner* Runner() const { return runner_; }
  int RoundsDone() const { return rounds_; }
  // The address of the row whose pack needs attention most (-1 none).
  int UrgentAddress() const { return urgentAddress_; }

 signals:
  // A row was double-clicked: show this pack on the pack page.
  void OpenPack(int address);

 private:
  void Tick();
  void Refill();
  void UpdateAges();
  void SetHeadings();
  bool ParseAddresses(std::vector<int>& addresses);

  TargetSource target_;
  Language lang_ = Language::kSimplified;
  JobRunner* runner_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* ageTimer_ = nullptr;
  QTimer* refillTimer_ = nullptr;  // the readings of a second are shown together
  int shownRows_ = -1;             // the columns are fitted when the rows change
  QLabel* addressCaption_ = nullptr;
  QLineEdit* addresses_ = nullptr;
  QPushButton* scan_ = nullptr;
  QPushButton* watch_ = nullptr;
  QLabel* scanResult_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* attention_ = nullptr;
  BankParamsPanel* params_ = nullptr;
  // The last reading of each address that answered, and whether the last
  // round heard it.
  std::map<int, BankReading> last_;
  std::map<int, bool> heardLastRound_;
  std::map<int, TransactionFailure> lastFailure_;
  int rounds_ = 0;
  int urgentAddress_ = -1;
  bool watching_ = false;
};

}  // namespace mt::gui
