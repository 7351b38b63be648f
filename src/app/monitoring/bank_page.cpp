/*
 * Live table of battery packs at a list of addresses, with a parameter panel under it in a
 * splitter. Scan tries every bank address and writes the ones that answer into the address field.
 * While watching, Tick starts a polling round each second. Each reading is posted back as it
 * arrives to ShowReadings, which stores it per address and starts a one-second single-shot Refill.
 * Refill rebuilds the table from the stored readings for the listed addresses, keeping the user's
 * row order when the set of packs is unchanged. A second timer refreshes the age column, and a
 * double-click emits OpenPack with the row's address.
 */
#include "app/monitoring/bank_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "app/parameters/bank_params_panel.h"
#include "app/shell/job_runner.h"
#include "app/shell/ui_text.h"
#include "core/bank/bank_scan.h"
#include "core/comm/board_job.h"
#include "core/comm/temperature.h"
#include "core/monitoring/address_list.h"
#include "core/monitoring/pack_view.h"
#include "core/text/fill.h"
#include "core/text/units.h"

namespace mt::gui {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The stale colour is for grey text of packs not heard lately. The two tints mark rows that have a
// reason for attention; the urgent tint goes only to the most urgent row.
const QColor kStaleText(140, 140, 140);
const QColor kAttentionTint(255, 236, 204);
const QColor kUrgentTint(255, 205, 205);

// A cell that sorts by a number of its own (the shown text has units and
// decimals); cells without a number sort by their text.
class SortItem : public QTableWidgetItem {
 public:
  // The key sits in Qt::UserRole, so the address cell's key is also the address that the
  // double-click and Refill read back.
  SortItem(const QString& text, double key) : QTableWidgetItem(text) { setData(Qt::UserRole, key); }
  explicit SortItem(const QString& text) : QTableWidgetItem(text) {}
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(Qt::UserRole), b = other.data(Qt::UserRole);
    if (a.isValid() && b.isValid()) return a.toDouble() < b.toDouble();
    if (a.isValid() != b.isValid()) return a.isValid();  // packs with values before silent ones
    // For example, "-" cells of silent packs have no key, sort after all keyed cells, and compare
    // only by text among themselves.
    return text() < other.text();
  }
};

// Consecutive runs are joined: {1,2,3,5,7,8} gives "1-3,5,7-8". An empty list gives an empty text.
QString AddressListText(const std::vector<int>& addresses) {
  QString text;
  for (size_t i = 0; i < addresses.size();) {
    size_t j = i;
    while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1) ++j;
    if (!text.isEmpty()) text += ",";
    text += QString::number(addresses[i]);
    if (j > i) text += "-" + QString::number(addresses[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace

BankPage::BankPage(TargetSource target, QWidget* parent) : QWidget(parent), target_(std::move(target)) {
  runner_ = new JobRunner(this);
  addressCaption_ = new QLabel(this);
  addresses_ = new QLineEdit(this);
  addresses_->setObjectName("bankAddresses");
  addresses_->setPlaceholderText("0-15");
  addresses_->setMaximumWidth(220);
  scan_ = new QPushButton(this);
  scan_->setObjectName("bankScan");
  watch_ = new QPushButton(this);
  watch_->setObjectName("bankWatch");
  scanResult_ = new QLabel(this);
  scanResult_->setWordWrap(true);
  auto* top = new QHBoxLayout;
  top->addWidget(addressCaption_);
  top->addWidget(addresses_);
  top->addWidget(scan_);
  top->addWidget(watch_);
  top->addWidget(scanResult_, 1);

  table_ = new QTableWidget(0, kBankColumnCount, this);
  table_->setObjectName("bankTable");
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(false);
  // Sorting stays on between refills so the user can reorder by any column; address ascending is
  // only the starting order.
  table_->setSortingEnabled(true);
  table_->sortByColumn(kBankAddress, Qt::AscendingOrder);
  attention_ = new QLabel(this);
  attention_->setObjectName("bankAttention");
  attention_->setWordWrap(true);
  QFont bold = attention_->font();
  bold.setBold(true);
  attention_->setFont(bold);

  params_ = new BankParamsPanel(target_, this);
  // The parameter panel asks for the list each time it needs it; an unparsable list gives it an
  // empty one.
  params_->SetAddressSource([this] { return ListedAddresses(); });

  auto* live = new QWidget(this);
  auto* liveLayout = new QVBoxLayout(live);
  liveLayout->setContentsMargins(0, 0, 0, 0);
  liveLayout->addLayout(top);
  liveLayout->addWidget(table_, 1);
  liveLayout->addWidget(attention_);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(live);
  split->addWidget(params_);
  // The live table gets three parts of the height for every two given to the parameter panel.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split);

  timer_ = new QTimer(this);
  // Rounds are started every second. The age timer also ticks every second, and the refill timer
  // waits one second after the first new reading.
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &BankPage::Tick);
  ageTimer_ = new QTimer(this);
  ageTimer_->setInterval(1000);
  connect(ageTimer_, &QTimer::timeout, this, &BankPage::UpdateAges);
  refillTimer_ = new QTimer(this);
  refillTimer_->setSingleShot(true);
  refillTimer_->setInterval(1000);
  connect(refillTimer_, &QTimer::timeout, this, &BankPage::Refill);
  connect(scan_, &QPushButton::clicked, this, &BankPage::Scan);
  connect(watch_, &QPushButton::clicked, this, [this] {
    if (watching_) StopWatching();
    else StartWatching();
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // The address cell's sort key is the pack address, so this works in any sort order.
    if (QTableWidgetItem* item = table_->item(row, kBankAddress)) emit OpenPack(item->data(Qt::UserRole).toInt());
  });
  Relabel(lang_);
}

// Stopping timer_ keeps a round from being started while the page is torn down.
BankPage::~BankPage() { timer_->stop(); }

bool BankPage::Watching() const { return watching_; }

std::vector<int> BankPage::ListedAddresses() const {
  std::vector<int> addresses;
  // A partly parsed list is cleared, so callers get either the whole list or nothing.
  if (!ParseAddressList(addresses_->text().trimmed().toStdString(), addresses)) addresses.clear();
  return addresses;
}

bool BankPage::ParseAddresses(std::vector<int>& addresses) {
  const QString text = addresses_->text().trimmed();
  // An empty field stops the round silently; only a text that does not parse gets a message.
  if (text.isEmpty()) return false;
  if (ParseAddressList(text.toStdString(), addresses)) return true;
  scanResult_->setText(Qs(TrFill("cli.bad_address_list", lang_, {{"list", text.toStdString()}})));
  return false;
}

void BankPage::Scan() {
  if (runner_->IsRunning()) return;
  const BoardTarget target = target_();
  // The scan button stays disabled until the scan's callback runs; the runner check also stops a
  // second scan or a round overlapping it.
  scanResult_->setText(T("bank.page.scanning", lang_));
  scan_->setEnabled(false);
  runner_->Start(
      [link = target.link](JobContext& ctx) {
        std::vector<int> found;
        const std::vector<int> all = AllBankAddresses();
        // Every address from AllBankAddresses is tried, not the listed ones.
        const BankResult r = RunBankScan(SessionFor(BoardJobKind::kPolling, link), all, found, ctx.Hooks());
        return std::make_pair(r, found);
      },
      [this](std::pair<BankResult, std::vector<int>> done) {
        scan_->setEnabled(true);
        const auto& [result, found] = done;
        // On a port problem the message replaces the scan text and the address field is left
        // alone.
        if (result.outcome == BankOutcome::kPortBusy) {
          scanResult_->setText(T(JobInfo(BoardJobKind::kPolling).occupiedKey, lang_));
          return;
        }
        if (result.outcome == BankOutcome::kPortError) {
          scanResult_->setText(T(JobInfo(BoardJobKind::kPolling).openFailedKey, lang_));
          return;
        }
        // An empty scan keeps the user's list.
        if (!found.empty()) addresses_->setText(AddressListText(found));
        scanResult_->setText(Qs(TrFill(found.empty() ? "bank.page.scan_none" : "bank.page.scan_found", lang_,
                                       {{"count", static_cast<int>(found.size())}, {"asked", kBankAddressCount}})));
        // When watching, the first round starts at once instead of waiting for the next tick.
        if (watching_ && !found.empty()) Tick();
      });
}

void BankPage::StartWatching() {
  watching_ = true;
  watch_->setText(T("bank.page.stop", lang_));
  std::vector<int> addresses;
  // With no addresses typed, watching starts with a scan, and the scan's callback starts the first
  // round if it found packs.
  if (addresses_->text().trimmed().isEmpty()) Scan();
  else Tick();
  timer_->start();
  ageTimer_->start();
}

void BankPage::StopWatching() {
  watching_ = false;
  // The age timer keeps running, so shown ages go on rising after watching stops.
  timer_->stop();
  watch_->setText(T("bank.page.start", lang_));
}

void BankPage::Tick() {
  // A tick that falls while a round or scan still runs is dropped, so slow rounds never queue up.
  if (!watching_ || runner_->IsRunning()) return;
  std::vector<int> addresses;
  if (!ParseAddresses(addresses)) return;
  const BoardTarget target = target_();
  // The QPointer becomes null once the page is destroyed, so a reading posted late is dropped.
  QPointer<BankPage> self(this);
  runner_->Start(
      [link = target.link, addresses, self](JobContext& ctx) {
        std::vector<BankReading> readings;
        // Each pack shows as soon as it is read.
        const BankResult r = RunBankRound(SessionFor(BoardJobKind::kPolling, link), addresses, readings, ctx.Hooks(),
                                          [&ctx, self](const BankReading& reading) {
                                            // Each reading is posted as its own closure carrying a
                                            // copy, so rows can update during the round.
                                            ctx.Post([self, reading] {
                                              if (self) self->ShowReadings({reading});
                                            });
                                          });
        return r;
      },
      [this](BankResult r) {
        // The round's last readings now, not at the next refill.
        if (refillTimer_->isActive()) {
          refillTimer_->stop();
          Refill();
        }
        // rounds_ counts only rounds that completed.
        if (r.Done()) ++rounds_;
      });
}

// An answer replaces the stored reading. A silence keeps the last answer and records its failure.
// A pack that has never answered is stored as its silent reading so it still gets a row.
void BankPage::ShowReadings(const std::vector<BankReading>& readings) {
  for (const BankReading& r : readings) {
    heardLastRound_[r.address] = r.answered;
    if (r.answered) last_[r.address] = r;
    else lastFailure_[r.address] = r.failure;
    if (!r.answered && !last_.count(r.address)) {
      BankReading silent = r;
      last_[r.address] = silent;
    }
  }
  // Readings of the last second shown together: the rows change at most once a second.
  if (!refillTimer_->isActive()) refillTimer_->start();
}

void BankPage::Refill() {
  // Only the listed addresses have rows.
  std::vector<int> listed;
  // If the list does not parse, every address with a stored reading is shown, in ascending order
  // from the map.
  if (!ParseAddressList(addresses_->text().trimmed().toStdString(), listed)) {
    for (const auto& [a, r] : last_) listed.push_back(a);
  }
  std::vector<BankReading> readings;
  for (int a : listed) {
    if (auto it = last_.find(a); it != last_.end()) readings.push_back(it->second);
  }
  const std::vector<BankRow> rows = MakeBankRows(readings, lang_);
  // A negative index means no row needs attention.
  const int urgent = MostUrgentRow(rows);
  urgentAddress_ = urgent >= 0 ? rows[static_cast<size_t>(urgent)].address : -1;
  const auto now = SteadyClock::now();
  // With sorting on, setting an item can move rows while they are filled, so sorting is off until
  // the end.
  table_->setSortingEnabled(false);
  // The rows stay (in the order the user sorted them) while the same packs
  // are listed; each cell changes only when its text does, so a round
  // repaints what changed and nothing else.
  std::map<int, int> rowOf;
  for (int t = 0; t < table_->rowCount(); ++t) {
    if (QTableWidgetItem* item = table_->item(t, kBankAddress)) rowOf[item->data(Qt::UserRole).toInt()] = t;
  }
  // The rows are kept only if the table has exactly these packs: equal counts and every address
  // found.
  bool sameRows = rowOf.size() == rows.size() && static_cast<int>(rows.size()) == table_->rowCount();
  for (const BankRow& r : rows) sameRows = sameRows && rowOf.count(r.address);
  if (!sameRows) {
    table_->clearContents();
    // On a different set of packs the table is rebuilt in the order of rows, and the user's row
    // order is lost.
    table_->setRowCount(static_cast<int>(rows.size()));
    rowOf.clear();
    for (size_t i = 0; i < rows.size(); ++i) rowOf[rows[i].address] = static_cast<int>(i);
  }
  for (const BankRow& r : rows) {
    const int t = rowOf[r.address];
    const PackStatus& s = r.status;
    const bool heard = heardLastRound_[r.address];
    const bool values = r.answered;  // this pack ever answered: its last values
    // An existing cell is reused, keeping its place. A cell without a key gets an empty sort
    // value, so it sorts by text after numbered cells.
    auto put = [&](int column, const QString& text, std::optional<double> key = std::nullopt) {
      QTableWidgetItem* item = table_->item(t, column);
      if (!item) {
        item = new SortItem(text);
        table_->setItem(t, column, item);
      }
      item->setText(text);
      item->setData(Qt::UserRole, key ? QVariant(*key) : QVariant());
      // Numbers line up on the right, as in every table of the window.
      if (key && column != kBankStates) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    // The address is also the sort key, so 10 sorts after 9 rather than after 1.
    put(kBankAddress, QString::number(r.address), r.address);
    if (values) {
      put(kBankHardware, Qs(HardwareDisplayText(s)));
      put(kBankVoltage, Qs(FormatNumber(Quantity::kPackVoltage, PackVolts(s.totalVoltage))), PackVolts(s.totalVoltage));
      put(kBankCurrent, Qs(FormatNumber(Quantity::kCurrent, CurrentAmps(s.current))), CurrentAmps(s.current));
      put(kBankSoc, Qs(FormatNumber(Quantity::kPercent, s.rsoc)), s.rsoc);
      put(kBankLowest,
          Qs(TrFill("cli.bank.cell_at", lang_,
                    {{"value", FormatNumber(Quantity::kCellVoltage, r.lowestMv / 1000.0)}, {"cell", r.lowestCell}})),
          r.lowestMv);
      put(kBankHighest,
          Qs(TrFill("cli.bank.cell_at", lang_,
                    {{"value", FormatNumber(Quantity::kCellVoltage, r.highestMv / 1000.0)}, {"cell", r.highestCell}})),
          r.highestMv);
      put(kBankSpread, Qs(FormatNumber(Quantity::kMillivolts, r.spreadMv)), r.spreadMv);
      if (r.hasProbe) put(kBankWarmest, Qs(FormatNumber(Quantity::kTemperature, Celsius(r.hottest))), Celsius(r.hottest));
      else put(kBankWarmest, "-");
      put(kBankFets, Qs(FetStateText(s, lang_)));
      QString states;
      for (const auto* list : {&r.protections, &r.alarms}) {
        for (const auto& n : *list) states += (states.isEmpty() ? "" : ", ") + Qs(n);
      }
      // The key weighs protections by 100, so one protection and two alarms give 102 and sort
      // above any row with only alarms below 100.
      put(kBankStates, states.isEmpty() ? "-" : states, static_cast<double>(r.protections.size() * 100 + r.alarms.size()));
      put(kBankCycles, QString::number(s.cycleCount), s.cycleCount);
    } else {
      // A pack that never answered shows "-" in every value column up to the age column.
      for (int c = kBankHardware; c < kBankAge; ++c) put(c, "-");
    }
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - last_[r.address].at).count();
    if (values) put(kBankAge, Qs(FormatNumber(Quantity::kSeconds, static_cast<double>(age))), static_cast<double>(age));
    else put(kBankAge, "-");
    // Greyed: not heard in the last round (its values are the last it gave).
    const bool stale = !heard || age >= kStaleSeconds;
    QString reason = Qs(r.attention);
    // A pack with old values that did not answer this round gets the silent message with its last
    // failure text, replacing any other reason.
    if (values && !heard) {
      reason = Qs(TrFill("bank.attention.silent", lang_, {{"reason", TransactionFailureText(lastFailure_[r.address], lang_)}}));
    }
    const QBrush background = reason.isEmpty() ? QBrush() : QBrush(r.address == urgentAddress_ ? kUrgentTint : kAttentionTint);
    // The colours and tooltip go on every cell of the row, so the whole row is marked.
    for (int c = 0; c < kBankColumnCount; ++c) {
      QTableWidgetItem* item = table_->item(t, c);
      if (!item) continue;
      item->setForeground(stale ? QBrush(kStaleText) : QBrush());
      item->setBackground(background);
      item->setToolTip(reason);
    }
  }
  table_->setSortingEnabled(true);
  // Column widths are fitted only when the row count changes, so values changing in place do not
  // make the columns jump.
  if (shownRows_ != table_->rowCount()) {
    table_->resizeColumnsToContents();
    shownRows_ = table_->rowCount();
  }
  if (urgent >= 0) {
    attention_->setText(Qs(TrFill("cli.bank.attention", lang_,
                                  {{"address", urgentAddress_}, {"reason", rows[static_cast<size_t>(urgent)].attention}})));
  } else {
    // With no rows the line is empty; otherwise it says all is well.
    attention_->setText(rows.empty() ? QString() : T("bank.page.all_well", lang_));
  }
}

void BankPage::UpdateAges() {
  const auto now = SteadyClock::now();
  for (int i = 0; i < table_->rowCount(); ++i) {
    QTableWidgetItem* addressItem = table_->item(i, kBankAddress);
    QTableWidgetItem* ageItem = table_->item(i, kBankAge);
    if (!addressItem || !ageItem) continue;
    auto it = last_.find(addressItem->data(Qt::UserRole).toInt());
    // Packs that never answered keep their "-" age.
    if (it == last_.end() || !it->second.answered) continue;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second.at).count();
    ageItem->setText(Qs(FormatNumber(Quantity::kSeconds, static_cast<double>(age))));
    // Between refills a pack that passes kStaleSeconds turns grey here. Only Refill clears the
    // grey again.
    if (age >= kStaleSeconds) {
      for (int c = 0; c < kBankColumnCount; ++c) {
        if (QTableWidgetItem* item = table_->item(i, c)) item->setForeground(kStaleText);
      }
    }
  }
}

void BankPage::SetHeadings() {
  // A quantity of -1 means the heading has no unit; the others get their unit added by
  // HeadingWithUnit.
  static constexpr std::pair<const char*, int> kHeadings[kBankColumnCount] = {
      {"bank.heading.address", -1},      {"bank.heading.hardware", -1},
      {"bank.heading.voltage", static_cast<int>(Quantity::kPackVoltage)},
      {"bank.heading.current", static_cast<int>(Quantity::kCurrent)},
      {"bank.heading.soc", static_cast<int>(Quantity::kPercent)},
      {"bank.heading.lowest", static_cast<int>(Quantity::kCellVoltage)},
      {"bank.heading.highest", static_cast<int>(Quantity::kCellVoltage)},
      {"bank.heading.spread", static_cast<int>(Quantity::kMillivolts)},
      {"bank.heading.hottest", static_cast<int>(Quantity::kTemperature)},
      {"bank.heading.fets", -1},         {"bank.heading.states", -1},
      {"bank.heading.cycles", -1},       {"bank.heading.age", static_cast<int>(Quantity::kSeconds)},
  };
  QStringList headings;
  for (const auto& [key, quantity] : kHeadings) {
    const std::string text(Tr(key, lang_));
    headings << Qs(quantity < 0 ? text : HeadingWithUnit(text, static_cast<Quantity>(quantity)));
  }
  table_->setHorizontalHeaderLabels(headings);
}

void BankPage::Relabel(Language lang) {
  lang_ = lang;
  addressCaption_->setText(T("bank.page.addresses", lang));
  scan_->setText(T("bank.page.scan", lang));
  watch_->setText(T(watching_ ? "bank.page.stop" : "bank.page.start", lang));
  SetHeadings();
  params_->Relabel(lang);
  // -1 never equals a row count, so the next refill fits the columns to the new texts.
  shownRows_ = -1;  // other texts: fit the columns again
  // The table is refilled only when there are readings, so cell texts follow the new language at
  // once.
  if (!last_.empty()) Refill();
}

}  // namespace mt::gui
