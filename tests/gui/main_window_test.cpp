// The main window against the simulated board over a pty: polling, the pack
// view, a board that stops answering, Stop during a cycle, the parallel page,
// the language switch, the live data log and the settings file.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTime>
#include <QTableWidget>
#include <QToolButton>

#include "app/comm/link_settings_dialog.h"
#include "app/maintenance/history_page.h"
#include "app/controls/battery_gauge.h"
#include "app/controls/page_tab_ctrl.h"
#include "app/monitoring/pack_info_page.h"
#include "app/maintenance/calibration_page.h"
#include "app/maintenance/control_page.h"
#include "app/monitoring/parallel_page.h"
#include "app/parameters/parameter_page.h"
#include "app/trends/trends_page.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "core/comm/port_busy.h"
#include "core/comm/port_session.h"
#include "core/comm/transactions.h"
#include "core/comm/window_size.h"
#include "core/monitoring/poll_cycle.h"
#include "core/text/text_triple.h"
#include "core/text/gbk.h"
#include "gui_fixture.h"
#include "service_fixture.h"
#include "sim/tcp_simulator.h"

using namespace mt;
using namespace mt::gui;
using namespace mt::gui::test;

namespace {

// A pack with fixed values the page's formats can be checked against.
void FreezeKnownPack(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  sim::LivePack& p = board.Bus().Board(0)->pack;
  p.frozen = true;
  p.cellCount = 16;
  p.ntcCount = 4;
  for (int i = 0; i < 16; ++i) p.cells[static_cast<size_t>(i)] = static_cast<uint16_t>(3300 + i);
  p.current = -1000;       // raw 0xFC18: -10.00 A
  p.balance = 0x5;         // cells 1 and 3
  p.protection = 0x0400;   // short circuit only
  p.alarm = 0x4000;        // low SOC
  p.fet = 0x02;            // charge off, discharge on
  p.rsoc = 42;
}

QString Cell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void StartShowsTheBoardsValues() {
    auto board = StartBoard();
    FreezeKnownPack(*board);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    QCOMPARE(window->StatusText()->text(), QString("Not connected!"));
    window->StartButton()->click();
    QVERIFY(!window->CommPortButton()->isEnabled());
    QVERIFY(window->StartButton()->isHidden());
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QTRY_COMPARE(window->StatusText()->text(), QString("Device read successfully...."));

    PackInfoPage* page = window->PackPage();
    QCOMPARE(page->Field(PackField::kCurrent)->text(), QString::fromUtf8("\u221210.00 A"));
    QCOMPARE(page->Field(PackField::kHighestCell)->text(), QString("3.315 V"));
    QCOMPARE(page->Field(PackField::kLowestCell)->text(), QString("3.300 V"));
    QCOMPARE(page->Field(PackField::kDifference)->text(), QString("15 mV"));
    // The value fields in the window's own face, as every other text.
    for (int f = 0; f < kPackFieldCount; ++f)
      QCOMPARE(page->Field(static_cast<PackField>(f))->font().family(), window->font().family());
    QCOMPARE(page->Field(PackField::kProductionDate)->text(), QString("2022-03-15"));
    QCOMPARE(page->CellList()->rowCount(), 16);
    QCOMPARE(Cell(page->CellList(), 0, 2), QString("ON"));
    QCOMPARE(Cell(page->CellList(), 1, 2), QString());
    QCOMPARE(Cell(page->CellList(), 2, 2), QString("ON"));
    QVERIFY(Cell(page->CellList(), 0, 4).startsWith("Air  "));
    QVERIFY(Cell(page->CellList(), 0, 4).endsWith(QString::fromUtf8(" \u00B0C")));
    QCOMPARE(page->Gauge()->Pos(), 42);
    QVERIFY(page->ValuesLive());
    QVERIFY(window->NoAnswerText()->isHidden());
    for (int bit = 0; bit < 16; ++bit) {
      QCOMPARE(page->ProtectionLit(bit), bit == 10);
      // Clear and lit are both shown, and not by colour alone.
      QVERIFY(!page->ProtectionLamp(bit)->isHidden());
      QVERIFY(!page->ProtectionLamp(bit)->pixmap().isNull());
      QCOMPARE(page->ProtectionCaption(bit)->font().bold(), bit == 10);
    }
    QVERIFY(page->ProtectionLamp(0)->pixmap().toImage() != page->ProtectionLamp(10)->pixmap().toImage());
    for (int bit = 0; bit < 15; ++bit) QCOMPARE(page->AlarmLit(bit), bit == 14);
    QVERIFY(!page->ChargeFetShownOn());
    QVERIFY(page->DischargeFetShownOn());

    // The next cycles update the rows in place: no rebuild, no flicker.
    const int rebuilds = page->ListRebuilds();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QCOMPARE(page->ListRebuilds(), rebuilds);
    StopAndSettle(window.get());
  }

  void BoardThatStopsAnsweringShowsTheFailureAndKeepsTheValues() {
    QTemporaryDir dir;
    const std::string line = dir.filePath("bms-line").toStdString();
    auto good = StartBoard();
    FreezeKnownPack(*good);
    QVERIFY(good->MakeLink(line));
    auto window = OpenWindow(dir, LinkTo(line, kLangEnglish));
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));

    // The line now carries only damaged replies: no valid answer any more.
    sim::SimOptions broken;
    broken.faults.corruptEveryN = 1;
    auto bad = StartBoard(broken);
    QVERIFY(QFile::remove(QString::fromStdString(line)));  // a simulator never takes over a live link itself
    QVERIFY(bad->MakeLink(line));
    QVERIFY(WaitForRecords(window.get(), PollOutcome::kFailed, 20000));
    QTRY_COMPARE(window->StatusText()->text(), QString("Reading the device failed: no answer or bad data. Check the cable, the port settings and the address...."));
    QCOMPARE(window->PackPage()->Field(PackField::kCurrent)->text(), QString::fromUtf8("\u221210.00 A"));
    QCOMPARE(window->PackPage()->CellList()->rowCount(), 16);
    StopAndSettle(window.get());
  }

  // A failed cycle greys what the pages show and says since when the board
  // is silent, in the chosen language; the next good cycle brings both back.
  void FailedCycleGreysTheValuesAndSaysSinceWhen_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("noAnswer");  // a pattern
    QTest::newRow("Simplified Chinese") << int(kLangSimplified)
                                        << QString::fromUtf8("读取设备失败,数据错误或者通讯未连接....")
                                        << QString::fromUtf8("^自 \\d\\d:\\d\\d:\\d\\d 起无应答$");
    QTest::newRow("Traditional Chinese") << int(kLangTraditional)
                                         << QString::fromUtf8("讀取設備失敗,數據錯誤或者通訊未連接....")
                                         << QString::fromUtf8("^自 \\d\\d:\\d\\d:\\d\\d 起無應答$");
    QTest::newRow("English") << int(kLangEnglish)
                             << QString("Reading the device failed: no answer or bad data. Check the cable, the "
                                        "port settings and the address....")
                             << QString("^No answer since \\d\\d:\\d\\d:\\d\\d$");
  }
  void FailedCycleGreysTheValuesAndSaysSinceWhen() {
    QFETCH(int, lang);
    QFETCH(QString, failure);
    QFETCH(QString, noAnswer);
    QTemporaryDir dir;
    const std::string line = dir.filePath("bms-line").toStdString();
    auto good = StartBoard();
    FreezeKnownPack(*good);
    QVERIFY(good->MakeLink(line));
    auto window = OpenWindow(dir, LinkTo(line, LanguageFromIndex(lang)));
    PackInfoPage* page = window->PackPage();
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(page->ValuesLive());
    const QColor liveText = page->Field(PackField::kCurrent)->palette().color(QPalette::Text);

    sim::SimOptions broken;
    broken.faults.corruptEveryN = 1;
    auto bad = StartBoard(broken);
    QVERIFY(QFile::remove(QString::fromStdString(line)));
    QVERIFY(bad->MakeLink(line));
    QVERIFY(WaitForRecords(window.get(), PollOutcome::kFailed, 20000));
    QTRY_COMPARE(window->StatusText()->text(), failure);
    QVERIFY(!page->ValuesLive());
    QVERIFY(page->Field(PackField::kCurrent)->palette().color(QPalette::Text) != liveText);
    QCOMPARE(page->Field(PackField::kCurrent)->text(), QString::fromUtf8("\u221210.00 A"));  // kept, greyed
    QVERIFY(page->Gauge()->IsStale());
    QVERIFY(!window->NoAnswerText()->isHidden());
    QVERIFY2(QRegularExpression(noAnswer).match(window->NoAnswerText()->text()).hasMatch(),
             qPrintable(window->NoAnswerText()->text()));

    QVERIFY(QFile::remove(QString::fromStdString(line)));
    QVERIFY(good->MakeLink(line));
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard, 20000));
    QVERIFY(page->ValuesLive());
    QCOMPARE(page->Field(PackField::kCurrent)->palette().color(QPalette::Text), liveText);
    QVERIFY(!page->Gauge()->IsStale());
    QVERIFY(window->NoAnswerText()->isHidden());
    StopAndSettle(window.get());
  }

  // "No answer since" names the time the board last answered (not when the
  // silence was noticed, a retry round later), goes when polling stops, and
  // goes when a page's job with the board succeeds.
  void NoAnswerSaysWhenTheBoardLastAnswered() {
    QTemporaryDir dir;
    const std::string line = dir.filePath("bms-line").toStdString();
    auto good = StartBoard();
    QVERIFY(good->MakeLink(line));
    Messages messages;
    auto window = OpenWindow(dir, LinkTo(line, kLangEnglish));
    QStringList answered;  // the second of the last good cycle, and the one before (a second may turn)
    connect(window.get(), &MainWindow::RecordsShown, window.get(), [&](PollOutcome outcome, uint8_t) {
      if (outcome != PollOutcome::kDone) return;
      const QTime now = QTime::currentTime();
      answered = {now.toString("HH:mm:ss"), now.addSecs(-1).toString("HH:mm:ss")};
    });
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    sim::SimOptions broken;
    broken.faults.corruptEveryN = 1;  // no valid answer any more
    auto bad = StartBoard(broken);
    QVERIFY(QFile::remove(QString::fromStdString(line)));
    QVERIFY(bad->MakeLink(line));
    QVERIFY(WaitForRecords(window.get(), PollOutcome::kFailed, 30000));
    QVERIFY(!window->NoAnswerText()->isHidden());
    const QString since = window->NoAnswerText()->text().section(' ', -1);
    QVERIFY2(answered.contains(since), qPrintable(window->NoAnswerText()->text() + " / " + answered.join(',')));

    // A page's job the board answered: the note goes (until the next failed cycle).
    ShowMessage(window->ControlTab(), QMessageBox::Information, "Prompt", "Done", JobEnd::kSucceeded);
    QVERIFY(window->NoAnswerText()->isHidden());
    QCOMPARE(window->StatusText()->text(), QString("Other functions: Done"));
    QVERIFY(WaitForRecords(window.get(), PollOutcome::kFailed, 30000));
    QVERIFY(!window->NoAnswerText()->isHidden());

    window->StopPolling();
    QVERIFY(window->NoAnswerText()->isHidden());
    StopAndSettle(window.get());
  }

  // The status line follows the last job: a parameter read says so, instead
  // of the polling's last word.
  void StatusLineFollowsTheLastJob() {
    auto board = StartBoard();
    QTemporaryDir dir;
    Messages messages;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    StopAndSettle(window.get());
    QCOMPARE(window->StatusText()->text(), QString("Reading stopped."));
    QSignalSpy ended(window->ParamPage(), &mt::gui::ParameterPage::ReadEnded);
    window->ParamPage()->Read();
    QTRY_COMPARE(window->StatusText()->text(), QString("Parameter: working with the board..."));
    QVERIFY(ended.wait(30000));
    QCOMPARE(window->StatusText()->text(), QString("Parameter: Parameters read"));
  }

  // The window paints before any page is built; the first tab's page comes
  // right after that first paint (with the window's icon and the Traditional
  // Chinese caption, whose face is slow to load; told once), each other one
  // when its tab is first shown.
  void PagesAreBuiltWhenFirstShown() {
    auto board = StartBoard();
    QTemporaryDir dir;
    MainWindowOptions options;
    options.settingsPath = dir.filePath("Comfig.ini").toStdString();
    SaveLinkSettings(options.settingsPath, LinkTo(board->SlavePath(), kLangEnglish));
    auto window = std::make_unique<MainWindow>(options);
    QSignalSpy painted(window.get(), &MainWindow::FirstPainted);
    QVERIFY(window->windowIcon().isNull());
    window->show();
    QTRY_COMPARE(painted.size(), qsizetype{1});
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->LanguageRadio(kLangTraditional)->text(), QString::fromUtf8("中文繁體"));
    QTRY_VERIFY(window->Tabs()->PageMade(kTabPackInfo));
    window->repaint();
    QTest::qWait(50);
    QCOMPARE(painted.size(), qsizetype{1});
    for (int tab = kTabParameter; tab < kTabCount; ++tab) QVERIFY(!window->Tabs()->PageMade(tab));
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(window->Tabs()->SelectPage(kTabCalibration));
    QVERIFY(window->Tabs()->PageMade(kTabCalibration));
    // Built late, the page shows the last reading and the window's language.
    QVERIFY(window->CalibrationTab()->CellLive(1)->text().endsWith(" mV"));
    QCOMPARE(window->CalibrationTab()->CalibrateButton()->text(), QString("Calibrate"));
    QVERIFY(window->Tabs()->SelectPage(kTabTrends));
    QVERIFY(window->TrendsTab()->LiveModel().Size() >= 1);
    StopAndSettle(window.get());
  }

  // Before the first good cycle the gauge shows nothing (no full 100 %), and
  // a change of address greys what the previous board showed at once.
  void GaugeIsEmptyUntilTheFirstGoodCycleAndAnAddressChangeGreys() {
    auto board = StartBoard();
    FreezeKnownPack(*board);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PackInfoPage* page = window->PackPage();
    QVERIFY(!page->Gauge()->HasValue());
    QCOMPARE(page->Gauge()->FilledPixels(), 0);
    QVERIFY(!page->ValuesLive());
    QVERIFY(!window->ParallelPackPage()->ValuesLive());
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(page->Gauge()->HasValue());
    QCOMPARE(page->Gauge()->Pos(), 42);
    QVERIFY(page->ValuesLive());
    QVERIFY(!window->ParallelPackPage()->ValuesLive());  // not what is polled now
    StopAndSettle(window.get());

    window->AddressSelector()->setCurrentIndex(3);  // no board there
    QVERIFY(!page->ValuesLive());
    QVERIFY(page->Gauge()->IsStale());
  }

  void StopWhileACycleRunsLetsItFinishAndStartsNoOther() {
    sim::SimOptions slow;
    slow.faults.delayMs = 300;  // each reply late: a cycle takes about a second
    auto board = StartBoard(slow);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    QSignalSpy finished(window->Poller(), &PollController::CycleFinished);
    window->StartPolling();
    QTRY_VERIFY_WITH_TIMEOUT(window->Poller()->CycleRunning(), 5000);
    window->StopButton()->click();
    QVERIFY(window->CommPortButton()->isEnabled());
    QVERIFY(!window->StartButton()->isHidden());
    QCOMPARE(window->StatusText()->text(), QString("Reading stopped."));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // The cycle's own status report came after Stop: the stop text stays.
    QCOMPARE(window->StatusText()->text(), QString("Reading stopped."));
    const int started = window->Poller()->CyclesStarted();
    QTest::qWait(2200);
    QCOMPARE(window->Poller()->CyclesStarted(), started);
  }

  // Every cycle is a job of the poller's runner and owns the port through
  // its session: a port another job holds skips the ticks, and the flag is
  // free again when a cycle is reported finished. The window itself never
  // frees a flag it does not hold.
  void PolledCyclesRunThroughTheRunnerAndHoldThePortOnlyWhileTheyRun() {
    sim::SimOptions slow;
    slow.faults.delayMs = 100;
    auto board = StartBoard(slow);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PollController* poller = window->Poller();
    poller->SetPeriodMs(50);

    QVERIFY(TryMarkPortBusy());  // some other job's flag
    window->AcceptLinkSettings(window->Link());
    QVERIFY2(!IsPortFree(), "the window freed a flag it did not hold");
    ReleasePort();

    QSignalSpy started(poller->Runner(), &JobRunner::Started);
    QList<bool> freeWhenFinished;
    connect(poller, &PollController::CycleFinished, this, [&] { freeWhenFinished << IsPortFree(); });
    {
      PortSession other;
      QCOMPARE(other.Open(window->Link(), 0), SessionOpen::kOpen);
      window->StartPolling();
      QTest::qWait(300);
      QCOMPARE(poller->CyclesStarted(), 0);  // every tick found the port taken
    }
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(QTest::qWaitFor([&] { return poller->CycleRunning() && !IsPortFree(); }, 5000));
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    StopAndSettle(window.get());
    QVERIFY(IsPortFree());
    QCOMPARE(started.count(), poller->CyclesStarted());
    QVERIFY(freeWhenFinished.size() >= 2);
    QVERIFY(!freeWhenFinished.contains(false));
  }

  // Closing the window while a cycle waits on the line cancels the cycle
  // and closes once it has ended (a late board) or after the bounded wait (a
  // silent board); either way the port ends up closed and its flag free.
  void ClosingDuringAPollLeavesThePortFree_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("silentRegister");
    QTest::addColumn<bool>("cycleEndsFirst");
    QTest::newRow("late replies") << 400 << -1 << true;
    QTest::newRow("board silent on the basic information") << 0 << 0x03 << false;
  }
  void ClosingDuringAPollLeavesThePortFree() {
    QFETCH(int, delayMs);
    QFETCH(int, silentRegister);
    QFETCH(bool, cycleEndsFirst);
    sim::SimOptions options;
    options.faults.delayMs = delayMs;
    options.faults.silentRegister = silentRegister;
    auto board = StartBoard(options);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    window->StartPolling();
    QVERIFY(QTest::qWaitFor([&] { return !IsPortFree(); }, 5000));  // a cycle holds the port
    window->close();
    QVERIFY(window->isVisible());  // it waits for the cycle
    QCOMPARE(window->StatusText()->text(), QString("Closing: waiting for the running job to end...."));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
    if (cycleEndsFirst) {
      QVERIFY(!window->Poller()->CycleRunning());
      QVERIFY(IsPortFree());
    }
    QTRY_VERIFY_WITH_TIMEOUT(IsPortFree(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(JobRunner::JobsRunning(), 0, 15000);
    const int started = window->Poller()->CyclesStarted();
    QTest::qWait(300);
    QCOMPARE(window->Poller()->CyclesStarted(), started);  // closing stopped polling
  }

  void StartWithoutAPortRefuses() {
    QTemporaryDir dir;
    LinkSettings none;
    none.language = kLangEnglish;
    auto window = OpenWindow(dir, none);
    std::vector<ShownMessage> shown;
    SetMessageHook([&](const ShownMessage& m) { shown.push_back(m); });
    window->StartButton()->click();
    SetMessageHook({});
    QCOMPARE(shown.size(), size_t{1});
    QCOMPARE(shown[0].title, QString("Error"));
    QCOMPARE(shown[0].text, QString("No serial port is set up. Choose one under CommPort."));
    QVERIFY(!window->StartButton()->isHidden());
    QCOMPARE(window->SummaryText()->text(), QString("No serial port is set up!"));
  }

  void ParallelAddressFillsTheParallelPage() {
    sim::SimOptions bank;
    bank.bus = 3;  // packs 1 to 3 answer
    auto board = StartBoard(bank);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath()));
    window->AddressSelector()->setCurrentIndex(kAddressAllParallel);
    QCOMPARE(int(window->DeviceAddress()), 17);
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kAllPacksParallel));
    ParallelPage* page = window->ParallelPackPage();
    QCOMPARE(page->LowerGrid()->rowCount(), 3);
    QCOMPARE(Cell(page->LowerGrid(), 0, 0), QString::fromUtf8("从机-01"));
    QCOMPARE(Cell(page->LowerGrid(), 2, 0), QString::fromUtf8("从机-03"));
    QCOMPARE(Cell(page->LowerGrid(), 0, 1), QString("16"));
    QCOMPARE(Cell(page->UpperGrid(), 6, 7), QString());  // column 7 has five rows
    QCOMPARE(Cell(page->UpperGrid(), 3, 7), QString("0x0007"));
    QCOMPARE(Cell(page->UpperGrid(), 2, 11), QString::fromUtf8("在线"));
    QCOMPARE(Cell(page->UpperGrid(), 3, 11), QString(" "));
    QCOMPARE(page->SoftwareVersion()->text(), QString("2.03"));
    StopAndSettle(window.get());

    // More packs answer than the header declares: every one gets its row.
    ParallelSummary summary;
    summary.header[3] = 1;
    summary.header[30] = 0x0005;
    summary.packs[2][0] = 10;
    summary.packs[2][29] = 0x0401;  // cell over-voltage and short circuit
    summary.packs[2][31] = 0x0002;  // discharge switch on
    summary.packs[2][32] = 0x4000;  // low capacity
    window->SetLanguage(kLangEnglish);
    page->ShowParallelSummary(summary);
    // Status words by name, the hex kept in the tooltip.
    struct Word {
      int row, column;
      const char* text;
      const char* hex;
    };
    for (const Word& w : {Word{1, 13, "CELL OVP, SHORT CIRCUIT", "0x0401"}, Word{1, 15, "CHG:OFF DSG:ON", "0x0002"},
                          Word{1, 16, "Alarm_Low_SOC", "0x4000"}, Word{0, 13, "none", "0x0000"}}) {
      QCOMPARE(Cell(page->LowerGrid(), w.row, w.column), QString(w.text));
      QCOMPARE(page->LowerGrid()->item(w.row, w.column)->toolTip(), QString(w.hex));
    }
    QCOMPARE(page->LowerGrid()->rowCount(), 2);
    QCOMPARE(Cell(page->LowerGrid(), 0, 0), QString("Slave-01"));
    QCOMPARE(Cell(page->LowerGrid(), 1, 0), QString("Slave-03"));
    QCOMPARE(Cell(page->LowerGrid(), 1, 26), QString("0.000"));
    QCOMPARE(Cell(page->LowerGrid(), 1, 27), QString());
    QCOMPARE(page->UpperGrid()->columnCount(), 14);
    QCOMPARE(page->LowerGrid()->columnCount(), 33);

    // The bank's protection list names each of its eight flags once, and the
    // column beside it marks the flags of the bank's protection code.
    for (Language lang : kAllLanguages) {
      window->SetLanguage(lang);
      for (uint16_t code : {uint16_t{0x0010}, uint16_t{0x0048}, uint16_t{0x0000}}) {
        summary.header[31] = code;
        page->ShowParallelSummary(summary);
        QSet<QString> names;
        for (int r = 0; r < 8; ++r) {
          names.insert(Cell(page->UpperGrid(), r, 8));
          const bool lit = (code >> r) & 1;
          QCOMPARE(Cell(page->UpperGrid(), r, 9).trimmed().isEmpty(), !lit);
        }
        QCOMPARE(names.size(), qsizetype{8});
      }
    }
  }

  // On a 1024x600 screen, in every language: the TotalInfo summary grid
  // shows its eight rows whole (no scroll bar of its own), and the history
  // page's list of packs shows four packs without scrolling.
  void SummaryGridsFitASmallScreen() {
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo("/dev/null", kLangEnglish));
    window->resize(1024, 600);
    LegacyPackList packs;
    packs.count = 4;
    for (Language lang : kAllLanguages) {
      window->SetLanguage(lang);
      QVERIFY(window->Tabs()->SelectPage(kTabParallel));
      QTableWidget* upper = window->ParallelPackPage()->UpperGrid();
      QTest::qWait(100);  // laid out in the new language
      QCOMPARE(upper->verticalScrollBar()->maximum(), 0);
      QVERIFY(window->Tabs()->SelectPage(kTabHistory));
      QTableWidget* list = window->HistoryTab()->PackList();
      window->HistoryTab()->ShowLegacyPacks(packs);
      QCOMPARE(list->rowCount(), 4);
      QTest::qWait(100);
      QCOMPARE(list->verticalScrollBar()->maximum(), 0);
    }
  }

  void LanguageSwitchRelabelsWithoutLosingRows() {
    auto board = StartBoard();
    FreezeKnownPack(*board);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangSimplified));
    QCOMPARE(window->Tabs()->Title(0), QString::fromUtf8("电池信息"));
    // The Simplified Chinese radio exists hidden; the one of the language in
    // use is checked.
    QVERIFY(window->LanguageRadio(kLangSimplified)->isHidden());
    for (Language lang : kAllLanguages) QCOMPARE(window->LanguageRadio(lang)->isChecked(), lang == kLangSimplified);
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    StopAndSettle(window.get());

    window->LanguageRadio(kLangEnglish)->click();
    QCOMPARE(window->Lang(), kLangEnglish);
    QVERIFY(window->LanguageRadio(kLangEnglish)->isChecked());
    QVERIFY(!window->LanguageRadio(kLangSimplified)->isChecked());
    const QStringList tabs = {"PackInfo", "Bank", "Parameter", "History", "Calibration ", "Other functions", "TotalInfo"};
    for (int t = 0; t < 7; ++t) QCOMPARE(window->Tabs()->Title(t), tabs[t]);
    QCOMPARE(window->StartButton()->text(), QString("Start"));
    QCOMPARE(window->CommPortButton()->text(), QString("CommPort"));
    QCOMPARE(window->SaveDataBox()->text(), QString("Save Data"));
    QCOMPARE(window->AddressCaption()->text(), QString("Address"));
    // The all-packs entries of the address selector in English too; the
    // Chinese ones stay as the board's documentation names them.
    QCOMPARE(window->AddressSelector()->itemText(kAddressAllLegacy), QString("ALL(legacy)"));
    QCOMPARE(window->AddressSelector()->itemText(kAddressAllParallel), QString("ALL(parallel)"));
    QCOMPARE(window->AddressSelector()->itemText(1), QString("SLAVE1(0001)"));
    // Relabelling starts the status line over, even after Stop.
    QCOMPARE(window->StatusText()->text(), QString("Not connected!"));
    QTableWidget* cells = window->PackPage()->CellList();
    QCOMPARE(cells->horizontalHeaderItem(1)->text(), QString("Voltage (V)"));
    QCOMPARE(cells->horizontalHeaderItem(4)->text(), QString("Other"));
    QCOMPARE(cells->rowCount(), 16);
    QCOMPARE(Cell(cells, 15, 1), QString("3.315"));

    window->LanguageRadio(kLangTraditional)->click();
    QVERIFY(window->LanguageRadio(kLangTraditional)->isChecked());
    QCOMPARE(window->Tabs()->Title(0), QString::fromUtf8("電池資訊"));
    QCOMPARE(window->Tabs()->Title(kTabHistory), QString::fromUtf8("記錄功能"));
    QCOMPARE(cells->horizontalHeaderItem(0)->text(), QString::fromUtf8("序號"));
    QCOMPARE(window->ParallelPackPage()->LowerGrid()->horizontalHeaderItem(0)->text(), QString::fromUtf8("從機號"));
    QCOMPARE(Cell(cells, 15, 1), QString("3.315"));
    window->SetLanguage(kLangSimplified);
    QVERIFY(window->LanguageRadio(kLangSimplified)->isChecked());
    QCOMPARE(window->AddressSelector()->itemText(kAddressAllParallel), QString::fromUtf8("ALL(并机模式协议)"));
  }

  void SaveDataLogsEveryRefresh() {
    auto board = StartBoard();
    FreezeKnownPack(*board);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath()));
    QVERIFY(QDir(dir.path()).mkdir("logs"));
    const QString path = dir.filePath("logs/pack.xls");
    QString offered;
    window->SetLogFileChooser([&](QWidget*, const QString& name) {
      offered = name;
      return path;
    });
    window->SaveDataBox()->click();
    QVERIFY(window->LoggingOn());
    QVERIFY(offered.startsWith(QString::fromUtf8("记录数据")) && offered.endsWith(".xls"));
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    StopAndSettle(window.get());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray gbk = file.readAll();
    const QStringList lines = QString::fromStdString(GbkToUtf8(gbk.toStdString())).split("\r\n", Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines[0].startsWith(QString::fromUtf8("日期(date)\t时间(time))\t总电压(voltage)\t电流(current)\tCell1\t")));
    QVERIFY(lines[0].contains("Cell16\t") && !lines[0].contains("Cell17"));
    QCOMPARE(lines[1].split('\t')[3], QString("-10.00"));
    QCOMPARE(lines[1].split('\t').size(), lines[0].split('\t').size());
    QVERIFY(window->LogWarning()->isHidden());
    // The status bar says that logging runs, where to and how many rows.
    QVERIFY(!window->LogStateText()->isHidden());
    QCOMPARE(window->LogStateText()->text(),
             QString::fromUtf8("正在记录到 pack.xls, 已写入 %1 行").arg(lines.size() - 1));
    QCOMPARE(window->LogStateText()->toolTip(), path);

    // The folder vanishes (a pulled USB stick): rows wait, and the window says so.
    window->StartPolling();
    QVERIFY(QDir(dir.filePath("logs")).removeRecursively());
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(!window->LogWarning()->isHidden());
    QVERIFY(window->LogWarning()->text().contains(QString::fromUtf8("等待写入")));
    QVERIFY(QDir(dir.path()).mkdir("logs"));
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(window->LogWarning()->isHidden());
    QCOMPARE(window->Log().WaitingRows(), size_t{0});
    StopAndSettle(window.get());

    // A file that cannot be created: the box clears and says so.
    window->SaveDataBox()->click();
    QVERIFY(!window->LoggingOn());
    QVERIFY(window->LogStateText()->isHidden());
    window->SetLogFileChooser([&](QWidget*, const QString&) { return dir.filePath("no-such-folder/x.xls"); });
    std::vector<ShownMessage> shown;
    SetMessageHook([&](const ShownMessage& m) { shown.push_back(m); });
    window->SaveDataBox()->click();
    SetMessageHook({});
    QVERIFY(!window->SaveDataBox()->isChecked());
    QCOMPARE(shown.size(), size_t{1});
    QCOMPARE(shown[0].text, QString::fromUtf8("无法打开数据记录文件"));
  }

  void LinkSettingsSurviveARestart() {
    auto board = StartBoard();
    QTemporaryDir dir;
    LinkSettings start = LinkTo(board->SlavePath());
    start.stopBitIndex = 1;
    auto window = OpenWindow(dir, start);
    window->LanguageRadio(kLangTraditional)->click();

    // No serial devices on the test machine: the configured pty is offered.
    LinkSettingsDialog dialog(window->Link(), window->Lang(), [] { return std::vector<PortInfo>{}; });
    QCOMPARE(dialog.PortList()->count(), 1);
    QCOMPARE(dialog.PortList()->currentText(), QString::fromStdString(board->SlavePath()));
    QCOMPARE(dialog.StopBitsList()->currentText(), QString("2"));  // the configured choice is shown
    dialog.BaudList()->setCurrentIndex(dialog.BaudList()->findText("19200"));
    dialog.ReadRtcBox()->setChecked(true);
    dialog.AcceptChoice();  // the port test runs off the window thread
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 10000);
    window->AcceptLinkSettings(dialog.Settings());
    QVERIFY(window->Link().readRtc);
    // Right after OK the summary is in the chosen language, as after
    // relabelling.
    const QString port = QString::fromStdString(board->SlavePath());
    QCOMPARE(window->SummaryText()->text(), QString::fromUtf8("串口號:%1,波特率:19200,資料位元:8").arg(port));
    window->LanguageRadio(kLangEnglish)->click();
    QCOMPARE(window->SummaryText()->text(), QString("Port: %1, baud rate: 19200, data bits: 8").arg(port));

    const LinkSettings stored = LoadLinkSettings(dir.filePath("Comfig.ini").toStdString());
    QCOMPARE(stored.portName, board->SlavePath());
    QCOMPARE(stored.baudRate, 19200u);
    QCOMPARE(stored.stopBitIndex, 1);
    QCOMPARE(stored.language, kLangTraditional);

    // The next start comes up in the language stored with the link settings,
    // not in English chosen after them, and its radio is the one checked.
    MainWindowOptions options;
    options.settingsPath = dir.filePath("Comfig.ini").toStdString();
    MainWindow again(options);
    QCOMPARE(again.Lang(), kLangTraditional);
    QCOMPARE(again.StartButton()->text(), QString::fromUtf8("開始"));
    QVERIFY(again.LanguageRadio(kLangTraditional)->isChecked() && !again.LanguageRadio(kLangEnglish)->isChecked());
    QVERIFY(!again.Link().readRtc);  // READ_RTC is not kept in the file

    // "Invalid" at OK stores no port.
    LinkSettingsDialog empty(LinkSettings{}, kLangSimplified, [] { return std::vector<PortInfo>{}; });
    QCOMPARE(empty.PortList()->currentText(), QString("Invalid"));
    empty.AcceptChoice();
    QCOMPARE(empty.Settings().portIndex, -1);
  }

  // The dialog's port test and a polling cycle on the same port: the test
  // waits its turn behind the cycle (started right as a cycle takes the
  // line), the port opens, and no cycle reports a port error.
  void PortTestWhilePollingRunsNeitherFails() {
    sim::SimOptions paced;
    paced.baud = 9600;  // cycles long enough to meet the test
    auto board = StartBoard(paced);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    int cyclesStarted = 0;
    bool portError = false;
    QObject::connect(window->Poller(), &PollController::CycleStarted, window.get(), [&] { ++cyclesStarted; });
    QObject::connect(window->Poller(), &PollController::CycleEnded, window.get(), [&](const PollResult& r) {
      if (r.outcome == PollOutcome::kPortError) portError = true;
    });
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    for (int round = 0; round < 3; ++round) {
      // The next cycle has the line: its start is reported from inside it.
      const int seen = cyclesStarted;
      QTRY_VERIFY_WITH_TIMEOUT(cyclesStarted > seen, 5000);
      LinkSettingsDialog dialog(window->Link(), kLangEnglish, [] { return std::vector<PortInfo>{}; });
      dialog.AcceptChoice();
      QTRY_VERIFY_WITH_TIMEOUT(!dialog.Testing(), 10000);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QVERIFY2(dialog.TestNote()->isHidden(), qPrintable(dialog.TestNote()->text()));
    }
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    QVERIFY(!portError);
    StopAndSettle(window.get());
  }

  // The port list takes any port text; one that names no port is refused
  // with the form to use, one that does not open is named with its reason,
  // and OK again keeps it anyway.
  void PortTextIsCheckedAtOk() {
    LinkSettings link;
    LinkSettingsDialog dialog(link, kLangEnglish, [] { return std::vector<PortInfo>{}; });
    dialog.PortList()->setEditText("tcp://192.168.1.50");
    dialog.AcceptChoice();
    QVERIFY(!dialog.Testing());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.TestNote()->text().contains("names no TCP port: write tcp://host:port"));

    dialog.PortList()->setEditText("sim:nobody-here");
    dialog.AcceptChoice();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Testing(), 10000);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY2(dialog.TestNote()->text().contains("no simulated board runs in this program"),
             qPrintable(dialog.TestNote()->text()));
    dialog.AcceptChoice();  // OK again: kept untested
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Settings().portName, std::string("sim:nobody-here"));

    // A converter's address that opens is taken like a device path.
    auto converter = std::make_unique<sim::TcpSimulator>(sim::SimOptions{});
    std::string error;
    QVERIFY2(converter->Start(&error), error.c_str());
    LinkSettingsDialog tcp(link, kLangEnglish, [] { return std::vector<PortInfo>{}; });
    tcp.PortList()->setEditText(QString::fromStdString(converter->PortText()));
    tcp.AcceptChoice();
    QTRY_COMPARE_WITH_TIMEOUT(tcp.result(), int(QDialog::Accepted), 10000);
    QCOMPARE(tcp.Settings().portName, converter->PortText());
  }

  // The size the window had when it closed is in the settings file, beside
  // the link settings, for the next start.
  void ClosingRemembersTheWindowSize() {
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo("/dev/null", kLangEnglish));
    window->resize(window->width() + 37, window->height() + 23);
    const QSize closed = window->size();
    QVERIFY(window->close());
    const std::string path = dir.filePath("Comfig.ini").toStdString();
    QCOMPARE(LoadWindowSize(path), (WindowSize{closed.width(), closed.height()}));
    QCOMPARE(LoadLinkSettings(path).portName, std::string("/dev/null"));
  }

  void AboutBoxNamesTheVersionAndTheCommit_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("versionWord");
    QTest::newRow("English") << LanguageIndex(kLangEnglish) << "About MORVANETOOLS" << "Version";
    QTest::newRow("Traditional Chinese") << LanguageIndex(kLangTraditional) << QString::fromUtf8("關於 MORVANETOOLS")
                                         << QString::fromUtf8("版本");
  }
  void AboutBoxNamesTheVersionAndTheCommit() {
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, versionWord);
    QTemporaryDir dir;
    MainWindowOptions options;
    options.settingsPath = dir.filePath("Comfig.ini").toStdString();
    SaveLinkSettings(options.settingsPath, LinkTo("/dev/null", LanguageFromIndex(language)));
    options.build = {"2.7", "1a2b3c4 (2026-12-13)"};
    auto window = std::make_unique<MainWindow>(options);
    window->show();
    std::vector<ShownMessage> shown;
    SetMessageHook([&](const ShownMessage& m) { shown.push_back(m); });
    auto* about = window->findChild<QToolButton*>("about");
    QVERIFY(about);
    about->click();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    SetMessageHook({});
    QCOMPARE(shown.size(), size_t{2});
    QCOMPARE(shown[0].title, title);
    QVERIFY2(shown[0].text.startsWith("MORVANETOOLS V2.7-20230306\n"), qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.contains(versionWord + " 2.7\n"), qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.endsWith(" 1a2b3c4 (2026-12-13)"), qPrintable(shown[0].text));
    QCOMPARE(shown[1].text, shown[0].text);
  }

  void PortListShowsTheDevicePathOfALongEntry() {
    PortInfo adapter;
    adapter.path = "/dev/ttyUSB0";
    adapter.stableName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    adapter.openable = true;
    LinkSettings link;
    link.portIndex = 0;
    link.portName = adapter.path;
    LinkSettingsDialog dialog(link, kLangEnglish, [&] { return std::vector<PortInfo>{adapter}; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* shown = dialog.PortList()->lineEdit();
    QVERIFY(shown->text().startsWith("/dev/ttyUSB0"));
    // The whole entry fits, or at least its start, the device path, is in view.
    QCOMPARE(shown->cursorPosition(), 0);
    QVERIFY(shown->width() > shown->fontMetrics().horizontalAdvance(shown->text()));
  }
};

MT_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
