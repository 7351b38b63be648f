// The bank page against a simulated bus on a pty: a scan fills the address
// list, a polling round gives each pack its row with its board's values, a
// silent pack is greyed and named, the pack that needs attention is said in
// words, a double-click opens the pack on the pack page, rows sort by the
// number behind them, and the parameter table marks exactly the cells that
// differ from the reference.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "app/controls/page_tab_ctrl.h"
#include "app/monitoring/bank_page.h"
#include "app/parameters/bank_params_panel.h"
#include "app/shell/job_runner.h"
#include "app/shell/ui_text.h"
#include "core/text/fill.h"
#include "core/text/units.h"
#include "gui_fixture.h"
#include "sim/bank_quirks.h"

using namespace mt;
using namespace mt::gui;
using namespace mt::gui::test;

namespace {

int RowOf(QTableWidget* table, int address) {
  for (int r = 0; r < table->rowCount(); ++r) {
    if (table->item(r, kBankAddress) && table->item(r, kBankAddress)->text() == QString::number(address)) return r;
  }
  return -1;
}

}  // namespace

class BankPageTest : public QObject {
  Q_OBJECT

 private slots:
  void ScanFillsTheAddressList() {
    auto board = StartBoard(sim::BankOptions(3));
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    BankPage* page = window->BankTab();
    QVERIFY(page);
    QCOMPARE(window->Tabs()->Title(kTabBank), QString("Bank"));
    page->Scan();
    QVERIFY(QTest::qWaitFor([&] { return !page->Runner()->IsRunning(); }, 30000));
    QCOMPARE(page->Addresses()->text(), QString("0-2"));
    QCOMPARE(page->ScanResult()->text(), QString("3 of 16 addresses answer."));
  }

  void RowsHoldEachBoardsValuesAndASilentPackIsGreyed() {
    auto board = StartBoard(sim::BankOptions(4, {3}));
    {
      std::lock_guard lock(board->Bus().Mutex());
      for (auto& b : board->Bus().Boards()) {
        b.pack.frozen = true;
        b.pack.protection = 0;
        b.pack.alarm = 0;
      }
    }
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    BankPage* page = window->BankTab();
    page->Addresses()->setText("0-3");
    page->StartWatching();
    QVERIFY(QTest::qWaitFor([&] { return page->RoundsDone() >= 1; }, 40000));
    page->StopWatching();
    QVERIFY(QTest::qWaitFor([&] { return !page->Runner()->IsRunning(); }, 40000));
    QTableWidget* table = page->Table();
    QCOMPARE(table->rowCount(), 4);
    for (int address = 0; address < 3; ++address) {
      const int row = RowOf(table, address);
      QVERIFY(row >= 0);
      std::lock_guard lock(board->Bus().Mutex());
      const sim::LivePack& pack = board->Bus().Board(static_cast<uint8_t>(address))->pack;
      QCOMPARE(table->item(row, kBankVoltage)->text(), QString::fromStdString(FormatNumber(Quantity::kPackVoltage, pack.TotalVoltage() / 100.0)));
      QCOMPARE(table->item(row, kBankSoc)->text(), QString::number(pack.rsoc));
      QCOMPARE(table->item(row, kBankCycles)->text(), QString::number(pack.cycles));
      QCOMPARE(table->item(row, kBankHardware)->text(), QString::fromStdString(pack.hardware));
    }
    // The weak cell is named with its number; the silent pack is greyed and said.
    const int weak = RowOf(table, sim::kWeakCellPack);
    QVERIFY(table->item(weak, kBankLowest)->text().contains(QString("(#%1)").arg(sim::kWeakCell + 1)));
    const int silent = RowOf(table, 3);
    QCOMPARE(table->item(silent, kBankVoltage)->text(), QString("-"));
    QVERIFY(table->item(silent, kBankAddress)->toolTip().contains("does not answer"));
    QCOMPARE(page->UrgentAddress(), 3);
    QVERIFY(page->Attention()->text().contains("pack 3"));

    // Sorting by SOC follows the numbers, not the texts.
    table->sortByColumn(kBankSoc, Qt::DescendingOrder);
    int previous = 101;
    for (int r = 0; r < table->rowCount(); ++r) {
      const QString soc = table->item(r, kBankSoc)->text();
      if (soc == "-") continue;
      QVERIFY(soc.toInt() <= previous);
      previous = soc.toInt();
    }

    // A double-click opens the pack on the pack page: the address selector follows.
    const int row = RowOf(table, 2);
    emit table->cellDoubleClicked(row, kBankVoltage);
    QCOMPARE(int(window->DeviceAddress()), 2);
    QCOMPARE(window->Tabs()->CurrentIndex(), int(kTabPackInfo));
  }

  void ParameterTableMarksTheDifferingCells() {
    auto board = StartBoard(sim::BankOptions(4));
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    BankPage* page = window->BankTab();
    page->Addresses()->setText("0-3");
    BankParamsPanel* params = page->Params();
    QSignalSpy read(params, &BankParamsPanel::SetsRead);
    params->ReadSets();
    QVERIFY(read.wait(60000));
    QCOMPARE(int(params->Sets().size()), 4);
    params->ChooseReference(1);  // pack 0
    params->OnlyDiffering()->setChecked(true);
    QTableWidget* table = params->Table();
    QStringList shown;
    for (int r = 0; r < table->rowCount(); ++r) {
      if (table->isRowHidden(r)) continue;
      const QString key = table->item(r, 0)->data(Qt::UserRole).toString();
      shown << key;
      for (int p = 0; p < 4; ++p) {
        const bool marked = table->item(r, 2 + p)->font().bold();
        const bool expected = key == "SerialNumber" || key == "BarCode"
                                  ? p != 0
                                  : p == sim::DifferingSetPack(4);
        QCOMPARE(marked, expected);
      }
    }
    shown.sort();
    QCOMPARE(shown, (QStringList{"Alarm_cell_ov", "BalanceStartVoltage", "BarCode", "CellOVDelay", "SerialNumber"}));
    // The preview: only the differing pack changes, and never in its own fields.
    for (const auto& [address, fields] : params->PushPreview()) {
      QCOMPARE(int(fields.size()), address == sim::DifferingSetPack(4) ? 3 : 0);
    }

    // Another language: the summary, the reference's names and the field
    // captions follow it, as every other text of the window does.
    window->SetLanguage(Language::kTraditional);
    QCOMPARE(params->Summary()->text(), Qs(TrFill("bank.params.read_done", Language::kTraditional, {{"count", 4}})));
    QCOMPARE(params->Reference()->itemText(1), Qs(TrFill("bank.heading.pack", Language::kTraditional, {{"address", 0}})));
    for (int r = 0; r < table->rowCount(); ++r) {
      const QString key = table->item(r, 0)->data(Qt::UserRole).toString();
      if (key != "CellOVDelay") continue;
      QVERIFY2(table->item(r, 0)->text() != key, "a field with a caption on the parameter page shows it");
      QVERIFY(table->item(r, 0)->text().endsWith("(" + key + ")"));
    }
  }
};

MT_GUI_TEST_MAIN(BankPageTest)
#include "bank_page_test.moc"
