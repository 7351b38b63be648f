// The history page against the simulated board over a pty: the log read
// into the list as records arrive, a read cut off part-way keeping its rows,
// the export file, filters, sorting and counts, clearing and the board
// clock, the port held by another job, and the old all-packs list filled by
// polling at the address "ALL(旧协议)".
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "app/controls/text_progress_ctrl.h"
#include "app/maintenance/history_page.h"
#include "app/shell/job_runner.h"
#include "core/comm/port_busy.h"
#include "core/comm/transactions.h"
#include "core/monitoring/poll_cycle.h"
#include "core/text/gbk.h"
#include "core/text/text_triple.h"
#include "gui_fixture.h"
#include "service_fixture.h"

using namespace mt;
using namespace mt::gui;
using namespace mt::gui::test;

namespace {

// A missing item gives an empty string, so a comparison fails instead of dereferencing null.
QString Cell(QTableWidget* list, int row, int column) {
  const QTableWidgetItem* item = list->item(row, column);
  return item ? item->text() : QString();
}

// The export file's lines, back in UTF-8, without their CR LF.
QStringList ExportLines(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives an empty list, which then fails the line-count checks.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // The export is written in GBK; converting it to UTF-8 lets the checks compare against
  // QString::fromUtf8 literals.
  const std::string utf8 = GbkToUtf8(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
  QStringList lines = QString::fromStdString(utf8).split("\r\n");
  // The last line also ends with CR LF, so the split leaves one empty piece at the end, dropped
  // here.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

sim::SimOptions WithHistory(int records) {
  sim::SimOptions options;
  options.maintenance.historyRecords = records;
  return options;
}

}  // namespace

class HistoryPageTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init before every test, so a port-busy flag left set by an earlier test fails
  // here rather than inside the next test.
  void init() { QVERIFY(IsPortFree()); }

  void ReadFillsTheListAndExportsIt() {
    auto board = StartBoard(WithHistory(12));
    Messages messages;
    HistoryPage page(TargetOf(*board));
    // Relabel chooses the language whose texts the comparisons below expect.
    page.Relabel(kLangSimplified);
    // Before any read the empty list says how to fill it, with no empty rows.
    QCOMPARE(page.HistoryList()->rowCount(), 0);
    QVERIFY(!page.EmptyText()->isHidden());
    QVERIFY(page.EmptyText()->text().contains(page.ReadButton()->text()));
    // RecordShown fires once per record shown, so the spy counts the rows as they arrive.
    QSignalSpy rows(&page, &HistoryPage::RecordShown);
    QVERIFY(ClickAndWait(&page, &HistoryPage::JobEnded, page.ReadButton(), 30000));
    QCOMPARE(rows.count(), 12);
    QCOMPARE(messages.Last(), QString::fromUtf8("读取完成."));
    QCOMPARE(messages.shown.back().title, QString::fromUtf8("提示"));
    QCOMPARE(page.Progress()->Pos(), 100);
    QCOMPARE(page.HistoryList()->rowCount(), 12);
    QVERIFY(page.EmptyText()->isHidden());
    QCOMPARE(Cell(page.HistoryList(), 0, 0), QString("1"));
    QCOMPARE(Cell(page.HistoryList(), 0, 1), QString("2023-11-20 10:05:09"));
    QCOMPARE(Cell(page.HistoryList(), 0, 2), QString::fromUtf8("开始充电"));
    QCOMPARE(Cell(page.HistoryList(), 3, 2), QString::fromUtf8("保护释放"));
    // The protection text keeps its trailing space.
    QCOMPARE(Cell(page.HistoryList(), 6, 2), QString::fromUtf8("保护:单体过压 短路保护 "));
    QVERIFY(page.ReadButton()->isEnabled());
    QVERIFY(IsPortFree());

    QTemporaryDir dir;
    const QString path = dir.filePath("history.xls");
    QString suggested;
    // The chooser stands in for the save dialog: it records the suggested name and returns a path
    // inside the temporary directory.
    page.SetFileChooser([&](QWidget*, const QString& name) {
      suggested = name;
      return path;
    });
    page.ExportButton()->click();
    QVERIFY(suggested.startsWith(QString::fromUtf8("历史数据")) && suggested.endsWith(".xls"));
    // The export says where it went and how many records it holds.
    QCOMPARE(messages.Last(), QString::fromUtf8("已将 12 条记录导出到 ") + QDir::toNativeSeparators(path));
    const QStringList lines = ExportLines(path);
    // A heading line plus one line per record: 1 + 12.
    QCOMPARE(lines.size(), 13);
    QVERIFY(lines[0].startsWith(QString::fromUtf8("时间\t保存类型\t总电压(V)\t")));
    // Each record line begins with the letter T directly before its time.
    QVERIFY(lines[1].startsWith(QString::fromUtf8("T2023-11-20 10:05:09\t开始充电\t53.12\t")));
    QVERIFY(lines[1].endsWith("\t"));
    // A discharge current: a true minus on screen, the file's hyphen in the export.
    QCOMPARE(Cell(page.HistoryList(), 1, 4), QString::fromUtf8("\u22121.01"));
    QVERIFY2(lines[2].contains("\t-1.01\t"), qPrintable(lines[2]));

    // Another language shows the same rows in its words.
    page.Relabel(kLangEnglish);
    // Relabel rewrites the rows already read without reading them again.
    QCOMPARE(Cell(page.HistoryList(), 0, 2), QString("Charge start"));
    QCOMPARE(page.HistoryList()->horizontalHeaderItem(1)->text(), QString("Time"));
  }

  void AReadCutOffKeepsItsRows() {
    sim::SimOptions options = WithHistory(12);
    options.maintenance.historyFailAt = 5;  // record 6 answers with an error status six times in a row
    options.maintenance.historyFailReplies = 18;  // three attempts per read
    auto board = StartBoard(options);
    Messages messages;
    HistoryPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    QVERIFY(ClickAndWait(&page, &HistoryPage::JobEnded, page.ReadButton(), 60000));
    QCOMPARE(messages.Last(), QString("Reading the records failed. Check the connection and try again.\n"
                                      "register 0x08: the board answered with its error status"));
    // The five rows read before the failing record stay; recordCount keeps the 12 the board
    // announced, so the export below still writes 1 + 12 lines.
    QCOMPARE(page.HistoryList()->rowCount(), 5);
    QCOMPARE(page.Records().recordCount, uint16_t{12});
    QVERIFY(IsPortFree());
    // The rows never received export as the letter T and fifteen tabs.
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.xls");
    page.SetFileChooser([&](QWidget*, const QString&) { return path; });
    page.ExportButton()->click();
    const QStringList lines = ExportLines(path);
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines[12], QString("T") + QString(15, '\t'));
  }

  void AnEmptyLogSaysSoAndExportsTheHeadingsAlone() {
    auto board = StartBoard(WithHistory(0));
    Messages messages;
    HistoryPage page(TargetOf(*board));
    page.Relabel(kLangSimplified);
    QVERIFY(ClickAndWait(&page, &HistoryPage::JobEnded, page.ReadButton()));
    QCOMPARE(messages.Last(), QString::fromUtf8("无有效记录，记录为空！"));
    QCOMPARE(page.HistoryList()->rowCount(), 0);
    QCOMPARE(page.EmptyText()->text(), QString::fromUtf8("电池板没有历史记录。"));
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.xls");
    page.SetFileChooser([&](QWidget*, const QString&) { return path; });
    page.ExportButton()->click();
    QCOMPARE(messages.Last(), QString::fromUtf8("记录为空!"));
    // With no records the export still writes its heading line.
    QCOMPARE(ExportLines(path).size(), 1);
  }

  void FiltersSortingAndCounts() {
    auto board = StartBoard(WithHistory(12));
    Messages messages;
    HistoryPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    QVERIFY(ClickAndWait(&page, &HistoryPage::JobEnded, page.ReadButton(), 30000));
    // The board's log cycles through the types 2 1 3 4 5 6 4 5 and an unknown one.
    constexpr int kOpen = 1000;  // no limit on that side
    // Twelve records run through the nine-entry cycle once and then 2 1 3 again, so the first type
    // counts 2 and the unknown one 1; kOpen leaves a date box unchecked and its date untouched.
    struct Case {
      const char* name;
      int type;
      int from;  // days after 2023-11-20 (every record's day)
      int to;
      int rows;
    } cases[] = {
        {"everything", kFilterAllTypes, kOpen, kOpen, 12},
        {"charge starts", kFilterChargeStart, kOpen, kOpen, 2},
        {"protections, released or not", kFilterProtection, kOpen, kOpen, 2},
        {"unknown types", kFilterInvalid, kOpen, kOpen, 1},
        {"from the records' day", kFilterAllTypes, 0, kOpen, 12},
        {"from the day after", kFilterAllTypes, 1, kOpen, 0},
        {"up to the day before", kFilterAllTypes, kOpen, -1, 0},
        {"alarms on the records' day", kFilterAlarm, 0, 0, 2},
    };
    const QDate day(2023, 11, 20);
    for (const Case& c : cases) {
      // The list filters as soon as a widget changes, with no separate apply call, so the row
      // count can be read right after.
      page.TypeFilter()->setCurrentIndex(c.type);
      page.FromBox()->setChecked(c.from != kOpen);
      if (c.from != kOpen) page.FromDate()->setDate(day.addDays(c.from));
      page.ToBox()->setChecked(c.to != kOpen);
      if (c.to != kOpen) page.ToDate()->setDate(day.addDays(c.to));
      // Both date limits include the records' day: from 0 to 0 keeps the alarms, while one day
      // later or earlier leaves none.
      QVERIFY2(page.HistoryList()->rowCount() == c.rows, c.name);
    }
    // Every filter is cleared so the counts line reports all 12 records.
    page.TypeFilter()->setCurrentIndex(kFilterAllTypes);
    page.FromBox()->setChecked(false);
    page.ToBox()->setChecked(false);
    QVERIFY(page.Counts()->text().startsWith("12 of 12 records read"));
    QVERIFY(page.Counts()->text().contains("Charge start 2"));
    // Sorting by the voltage column, highest first, then back by number.
    page.HistoryList()->sortByColumn(3, Qt::DescendingOrder);
    QCOMPARE(Cell(page.HistoryList(), 0, 3), QString("53.23"));
    QCOMPARE(Cell(page.HistoryList(), 11, 3), QString("53.12"));
    page.HistoryList()->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(Cell(page.HistoryList(), 9, 0), QString("10"));  // "10" after "9", not after "1"
    // The export keeps the board's order whatever the view shows.
    page.TypeFilter()->setCurrentIndex(kFilterTimed);
    // The time filter narrows only the list; Records() still holds all 12 rows in read order.
    QCOMPARE(page.Records().rows.size(), size_t{12});
  }

  void ClearAndClockReachTheBoard() {
    auto board = StartBoard(WithHistory(3));
    Messages messages;
    HistoryPage page(TargetOf(*board));
    page.Relabel(kLangSimplified);
    // With answer false the confirmation is declined, and exactly one question is asked.
    messages.answer = false;
    page.ClearButton()->click();
    QCOMPARE(messages.asked.size(), size_t{1});
    // The pause gives a started job time to write, so the empty write list shows that nothing was
    // sent.
    QTest::qWait(100);
    QCOMPARE(WordWritesOf(*board), WordWrites{});
    messages.answer = true;
    QVERIFY(ClickAndWait(&page, &HistoryPage::JobEnded, page.ClearButton()));
    QCOMPARE(messages.Last(), QString::fromUtf8("清除记录成功!"));
    // Confirming sends a single word write, 0x5AA5 to register 0xE4.
    QCOMPARE(WordWritesOf(*board), (WordWrites{{0xE4, 0x5AA5}}));
    QVERIFY(ClickAndWait(&page, &HistoryPage::JobEnded, page.ClockButton()));
    QCOMPARE(messages.Last(), QString::fromUtf8("设置时间成功!"));
    // The clock goes out as one 7-byte write to register 0xE3.
    const std::vector<uint8_t> clock = LastWriteTo(*board, 0xE3);
    QCOMPARE(clock.size(), size_t{7});
    QCOMPARE(clock[0], uint8_t{6});
    QVERIFY(clock[3] & 0x80);  // the hour carries bit 7
    QVERIFY(IsPortFree());
  }

  void ShortJobFaultsEndWithTheirText() {
    sim::SimOptions options = WithHistory(3);
    // The board answers register 0xE4 with its error status, so the clear fails and the message
    // names that register.
    options.faults.errorRegister = 0xE4;
    auto board = StartBoard(options);
    Messages messages;
    HistoryPage page(TargetOf(*board));
    page.Relabel(kLangSimplified);
    QVERIFY(ClickAndWait(&page, &HistoryPage::JobEnded, page.ClearButton()));
    QCOMPARE(messages.Last(), QString::fromUtf8("清除记录失败，请重试!\n寄存器0xE4：设备返回错误状态"));
    QVERIFY(IsPortFree());
  }

  void APortHeldTooLongIsReportedAndTheButtonsComeBack() {
    auto board = StartBoard(WithHistory(3));
    Messages messages;
    HistoryPage page(TargetOf(*board));
    page.Relabel(kLangSimplified);
    // The flag is set before the click, so the read cannot take the port.
    MarkPortBusy();
    page.ReadButton()->click();
    QVERIFY(!page.ReadButton()->isEnabled());
    QVERIFY(!page.ClearButton()->isEnabled());
    // Export works on the records already held and stays enabled while the port jobs wait.
    QVERIFY(page.ExportButton()->isEnabled());
    QSignalSpy ended(&page, &HistoryPage::JobEnded);
    QVERIFY(ended.wait(15000));
    // The flag is released before the comparisons, so a failing one does not leave it set for the
    // next test's init.
    ReleasePort();
    QCOMPARE(messages.Last(), QString::fromUtf8("通讯端口被占用，请稍后重试."));
    QCOMPARE(messages.shown.back().title, QString::fromUtf8("错误"));
    QCOMPARE(messages.shown.back().icon, QMessageBox::Question);
    QVERIFY(page.ReadButton()->isEnabled());
  }

  void ClosingDuringAReadFreesThePort() {
    // Forty records at 50 ms per reply keep the read running well after the first row arrives.
    sim::SimOptions options = WithHistory(40);
    options.faults.delayMs = 50;
    auto board = StartBoard(options);
    Messages messages;
    auto page = std::make_unique<HistoryPage>(TargetOf(*board));
    QSignalSpy rows(page.get(), &HistoryPage::RecordShown);
    page->ReadButton()->click();
    QVERIFY(rows.wait(10000));
    // Destroying the page mid-read must end its job and free the port before reset returns, as the
    // next two checks require.
    page.reset();
    QCOMPARE(JobRunner::JobsRunning(), 0);
    QVERIFY(IsPortFree());
  }

  // Polling at "ALL(旧协议)" fills the pack list under the log.
  void TheOldAllPacksListFollowsPolling() {
    sim::SimOptions options;
    // Three packs answer on the bus.
    options.bus = 3;
    auto board = StartBoard(options);
    Messages messages;
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    window->AddressSelector()->setCurrentIndex(kAddressAllLegacy);
    // A 200 ms period keeps the wait for the all-packs records short.
    window->Poller()->SetPeriodMs(200);
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kAllPacksLegacy));
    HistoryPage* page = window->HistoryTab();
    QCOMPARE(page->PackList()->rowCount(), 3);
    // The third row holds the pack shown as 3.
    QCOMPARE(Cell(page->PackList(), 2, 0), QString("3"));
    // The SOC column holds the number; its heading names the unit.
    QCOMPARE(page->PackList()->horizontalHeaderItem(5)->text(), QString("SOC (%)"));
    QVERIFY(!Cell(page->PackList(), 0, 5).isEmpty() && !Cell(page->PackList(), 0, 5).endsWith("%"));
    QCOMPARE(page->PackList()->horizontalHeaderItem(18)->text(), QString("Cells"));
    // The language change relabels the headings of rows already listed without a new poll, and the
    // row count stays.
    window->SetLanguage(kLangSimplified);
    QCOMPARE(page->PackList()->horizontalHeaderItem(18)->text(), QString::fromUtf8("电池串数"));
    QCOMPARE(page->PackList()->rowCount(), 3);
    // Polling is stopped and settled so the next test's init finds the port free.
    StopAndSettle(window.get());
  }
};

MT_GUI_TEST_MAIN(HistoryPageTest)
#include "history_page_test.moc"
