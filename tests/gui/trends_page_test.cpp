// The trend tab: polled cycles land in the chart's series (drawn only while
// the tab is on screen), protection switches become marks with their
// captions, window, pause, zoom and pan by keyboard, saved logs opened in
// the same view with broken rows reported, PNG and CSV export, and a
// layout that fits a 1024x600 screen.
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QToolButton>

#include "app/controls/page_tab_ctrl.h"
#include "app/shell/message_box.h"
#include "app/trends/trend_chart.h"
#include "app/trends/trend_chart_view.h"
#include "app/trends/trends_page.h"
#include "core/monitoring/live_log.h"
#include "sim/demo_history.h"
#include "core/comm/transactions.h"
#include "core/monitoring/poll_cycle.h"
#include "core/text/text_triple.h"
#include "gui_fixture.h"

using namespace mt;
using namespace mt::gui;
using namespace mt::gui::test;

namespace {

PackStatus Reading(int i, uint16_t protection = 0) {
  PackStatus s;
  s.cellCount = 4;
  for (size_t c = 0; c < 4; ++c) s.cellVoltage[c] = static_cast<uint16_t>(3300 + c * 10 + i % 5);
  s.ntcCount = 2;
  s.ntcTemperature[0] = s.ntcTemperature[1] = 2981;
  s.current = static_cast<uint16_t>(static_cast<int16_t>(-100 * i));
  s.totalVoltage = 1321;
  s.rsoc = 80;
  s.protectionStatus = protection;
  return s;
}

// A page on its own, on screen, with the test answering its file dialogs.
std::unique_ptr<TrendsPage> ShownPage(const QString& answer = {}) {
  auto page = std::make_unique<TrendsPage>();
  page->resize(1000, 520);
  page->SetFileChooser([answer](QWidget*, bool, const QString&, const QString&) { return answer; });
  page->show();
  QTest::qWait(20);
  return page;
}

constexpr int64_t kStart = 1'700'000'000'000;

}  // namespace

class TrendsPageTest : public QObject {
  Q_OBJECT

 private slots:
  void PolledCyclesLandInTheSeries() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    TrendsPage* page = window->TrendsTab();
    QCOMPARE(window->Tabs()->Title(kTabTrends), QString("Trends"));
    QCOMPARE(page->StateText()->text(), QString("No readings yet: press Start, and every good reading of the board is drawn here"));
    window->StartPolling();
    for (int n = 0; n < 3; ++n) QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    // Hidden, the tab keeps the readings and draws nothing.
    QVERIFY(page->LiveModel().Size() >= 3);
    QCOMPARE(page->Chart()->SeriesIds().size(), size_t{0});

    QVERIFY(window->Tabs()->SelectPage(kTabTrends));
    QTRY_VERIFY(!page->Chart()->SeriesIds().empty());
    StopAndSettle(window.get());
    QTest::qWait(20);
    const TrendModel& model = page->LiveModel();
    const TrendRecord& latest = model.Latest();
    TrendChart* chart = page->Chart();
    // 16 cells and the spread; every reading a point (three or so readings).
    QCOMPARE(chart->SeriesIds().size(), size_t{17});
    const auto& cell1 = chart->Points(0);
    QCOMPARE(cell1.size(), model.Size());
    QCOMPARE(cell1.back(), (TrendPoint{latest.timeMs, latest.cellMv[0] * 0.001}));
    const CellExtremes extremes = LatestCellExtremes(latest);
    QCOMPARE(chart->Extremes().highest, extremes.highest);
    QCOMPARE(chart->HighestCellSeries()->name(), QString("Cell %1 (highest)").arg(extremes.highest + 1));
    QCOMPARE(chart->LowestCellSeries()->name(), QString("Cell %1 (lowest)").arg(extremes.lowest + 1));
    QVERIFY(page->StateText()->text().startsWith(QString("Live: %1 readings since ").arg(model.Size())));

    page->PanelButton(TrendPanel::kCurrent)->click();
    QCOMPARE(chart->SeriesIds().size(), size_t{2});
    QCOMPARE(chart->Points(0).back().value, latest.currentCentiA * 0.01);
    page->PanelButton(TrendPanel::kTemperatures)->click();
    QCOMPARE(chart->SeriesIds().size(), static_cast<size_t>(latest.probeCount) + 2);  // probes, ambient, board

    window->SetLanguage(kLangTraditional);
    QCOMPARE(window->Tabs()->Title(kTabTrends), QString::fromUtf8("趨勢圖"));
    QCOMPARE(page->PanelButton(TrendPanel::kCells)->text(), QString::fromUtf8("單體電壓"));

    // A look at the all-packs pages and back keeps the history; a reading
    // of another board starts it afresh.
    const size_t kept = page->LiveModel().Size();
    window->AddressSelector()->setCurrentIndex(kAddressAllParallel);
    window->AddressSelector()->setCurrentIndex(0);
    page->AddPackStatus(Reading(0));
    QCOMPARE(page->LiveModel().Size(), kept + 1);
    window->AddressSelector()->setCurrentIndex(1);
    QCOMPARE(page->LiveModel().Size(), kept + 1);
    page->AddPackStatus(Reading(1));
    QCOMPARE(page->LiveModel().Size(), size_t{1});
  }

  void ProtectionSwitchesAreMarksWithTheirCaptions() {
    auto page = ShownPage();
    page->Relabel(kLangEnglish);
    for (int i = 0; i < 30; ++i) page->AddPackStatus(Reading(i, i >= 10 && i < 20 ? 0x0001 : 0), kStart + i * 1000);
    QTest::qWait(20);
    const auto& marks = page->Chart()->Marks();
    QCOMPARE(marks.size(), size_t{2});
    QCOMPARE(marks[0].timeMs, kStart + 10'000);
    const QString on = page->Chart()->MarkText(marks[0]);
    QVERIFY2(on.endsWith(" CELL OVP on"), qPrintable(on));
    QVERIFY(page->Chart()->MarkText(marks[1]).endsWith(" CELL OVP off"));
    // Hovering finds the mark at its place on the time axis.
    QCOMPARE(page->Chart()->MarkAt(page->Chart()->XOfTime(kStart + 20'000) + 2), 1);
    page->Relabel(kLangSimplified);
    QVERIFY(page->Chart()->MarkText(marks[0]).endsWith(QString::fromUtf8(" 单体过压保护 出现")));
  }

  // The time axis ticks at round times of the local clock (on the hour over
  // six hours a thousand pixels wide, not at an even split of the window),
  // its labels in every language under the plot.
  void TimeTicksFallAtRoundTimes() {
    auto page = ShownPage();
    page->SetWindowIndex(3);
    for (int i = 0; i < 6 * 3600; i += 10) page->AddPackStatus(Reading(i), kStart + 7'000 + i * 1000LL);
    for (Language lang : kAllLanguages) {
      page->Relabel(lang);
      QTest::qWait(20);
      const std::vector<int64_t> ticks = page->Chart()->TimeTicksMs();
      QVERIFY(ticks.size() >= 3);
      const int64_t offset = static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(ticks[0]).offsetFromUtc()) * 1000;
      for (const int64_t tick : ticks) QCOMPARE((tick + offset) % (60 * 60'000), int64_t{0});
      const QStringList labels = page->Chart()->TimeTickLabels();
      QCOMPARE(labels.size(), static_cast<qsizetype>(ticks.size()));
      QCOMPARE(labels[0], QDateTime::fromMSecsSinceEpoch(ticks[0]).toString("HH:mm"));
      // The axis lies along the plot's foot.
      QVERIFY(page->Chart()->plotArea().bottom() > page->Chart()->size().height() / 2);
    }
  }

  // Showing everything, a reading that moves the chart by less than a pixel
  // is held back (at most five seconds), then drawn: nothing stays undrawn.
  void WideWindowDrawsHeldReadingsWithinFiveSeconds() {
    auto page = ShownPage();
    page->SetWindowIndex(3);
    for (int i = 0; i < 6 * 3600; ++i) page->AddPackStatus(Reading(i), kStart + i * 1000);
    QTest::qWait(20);
    const int64_t last = kStart + (6 * 3600 - 1) * 1000;
    page->AddPackStatus(Reading(0), last + 1000);
    QTest::qWait(20);
    QVERIFY2(page->Chart()->Points(0).back().timeMs < last + 1000, "six hours over a thousand pixels: held back");
    QTRY_COMPARE_WITH_TIMEOUT(page->Chart()->Points(0).back().timeMs, last + 1000, 6000);
    // A window of a minute draws every reading at once.
    page->SetWindowIndex(0);
    page->AddPackStatus(Reading(1), last + 2000);
    QTest::qWait(20);
    QCOMPARE(page->Chart()->Points(0).back().timeMs, last + 2000);
  }

  void WindowPauseZoomAndPanByKeyboard() {
    auto page = ShownPage();
    for (int i = 0; i < 1200; ++i) page->AddPackStatus(Reading(i), kStart + i * 1000);
    QTest::qWait(20);
    TrendChart* chart = page->Chart();
    const int64_t last = kStart + 1199 * 1000;
    QCOMPARE(chart->ToMs(), last);
    QCOMPARE(chart->FromMs(), last - 600'000);  // 10 min, following the latest
    page->WindowSelector()->setCurrentIndex(0);
    QCOMPARE(chart->FromMs(), last - 60'000);
    page->WindowSelector()->setCurrentIndex(3);
    QCOMPARE(chart->FromMs(), kStart);

    // Zooming in by key pauses the view at the chosen window.
    page->View()->setFocus();
    QTest::keyClick(page->View(), Qt::Key_Plus);
    QVERIFY(page->Paused());
    const int64_t span = chart->ToMs() - chart->FromMs();
    QVERIFY(std::abs(span - 1'199'000 / 2) <= 1);
    QTest::keyClick(page->View(), Qt::Key_Left);
    const int64_t from = chart->FromMs();
    // New readings are kept but the paused view stays where it is.
    page->AddPackStatus(Reading(1200), last + 1000);
    QTest::qWait(20);
    QCOMPARE(chart->FromMs(), from);
    QCOMPARE(page->LiveModel().Size(), size_t{1201});
    QTest::keyClick(page->View(), Qt::Key_End);
    QVERIFY(!page->Paused());
    QCOMPARE(chart->ToMs(), last + 1000);
    QTest::keyClick(page->View(), Qt::Key_Space);
    QVERIFY(page->Paused());
    QVERIFY(page->PauseButton()->isChecked());
    page->PauseButton()->click();
    QVERIFY(!page->Paused());
  }

  void SavedLogOpensInTheSameViewWithBrokenRowsReported() {
    QTemporaryDir dir;
    LiveLog log;
    QVERIFY(log.Start(dir.path().toStdString(), "pack.xls"));
    std::tm t{};
    t.tm_year = 123;
    t.tm_mon = 2;
    t.tm_mday = 6;
    t.tm_hour = 10;
    for (int i = 0; i < 40; ++i) {
      t.tm_min = i / 60;
      t.tm_sec = i % 60;
      QCOMPARE(log.AppendLogRow(Reading(i, i >= 20 ? 0x0400 : 0), t), LogAppendResult::kWritten);
    }
    QFile file(dir.filePath("pack.xls"));
    QVERIFY(file.open(QIODevice::Append));
    file.write("2023-03-06\tbroken\r\n");
    file.close();

    auto page = ShownPage(dir.filePath("pack.xls"));
    page->Relabel(kLangEnglish);
    page->AddPackStatus(Reading(0), kStart);  // a live reading meanwhile
    page->OpenLogButton()->click();
    QVERIFY(page->ShowingLog());
    QVERIFY(!page->LiveButton()->isHidden());
    QCOMPARE(page->LogModel().Size(), size_t{40});
    QCOMPARE(page->LogReport().brokenRows, size_t{1});
    QCOMPARE(page->StateText()->text(), QString("Log pack.xls: 40 rows from 1 files\n"
                                                "1 rows could not be read (first: pack.xls line 42)"));
    QCOMPARE(page->Chart()->Points(0).size(), size_t{40});
    QCOMPARE(page->Chart()->Marks().size(), size_t{1});
    QVERIFY(page->Chart()->MarkText(page->Chart()->Marks()[0]).endsWith("SHORT CIRCUIT on"));
    // Live readings go on arriving behind the log, and come back with Live.
    page->AddPackStatus(Reading(1), kStart + 1000);
    QCOMPARE(page->Chart()->Points(0).size(), size_t{40});
    page->LiveButton()->click();
    QVERIFY(!page->ShowingLog());
    QTRY_COMPARE(page->Chart()->Points(0).size(), size_t{2});

    // A file that is no log leaves the live view and says so.
    std::vector<ShownMessage> shown;
    SetMessageHook([&](const ShownMessage& m) { shown.push_back(m); });
    QFile other(dir.filePath("other.xls"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("hello\tworld\r\n");
    other.close();
    page->SetFileChooser([&](QWidget*, bool, const QString&, const QString&) { return dir.filePath("other.xls"); });
    page->OpenLogButton()->click();
    SetMessageHook({});
    QVERIFY(!page->ShowingLog());
    QCOMPARE(shown.size(), size_t{1});
    QVERIFY(shown[0].text.endsWith("other.xls is not a live data log saved by this tool"));
  }

  void ExportsTheVisibleChartAndItsReadings() {
    QTemporaryDir dir;
    auto page = ShownPage(dir.filePath("out.png"));
    page->Relabel(kLangEnglish);
    for (int i = 0; i < 100; ++i) page->AddPackStatus(Reading(i), kStart + i * 1000);
    page->WindowSelector()->setCurrentIndex(0);  // the last minute
    QTest::qWait(20);
    page->findChildren<QPushButton*>().at(0);  // the buttons exist
    QVERIFY(page->ExportPng(dir.filePath("out.png")));
    QImage image(dir.filePath("out.png"));
    QCOMPARE(image.size(), page->View()->size());
    QVERIFY(page->ExportCsv(dir.filePath("out.csv")));
    QFile csv(dir.filePath("out.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "Time,Pack voltage (V),Current (A),Cell 1 (V)"));
    QCOMPARE(bytes.count("\r\n"), 1 + 61);  // titles, and 61 readings in the minute up to the latest
    // A folder that does not exist: told, not a crash.
    QVERIFY(!page->ExportCsv(dir.filePath("missing/out.csv")));
  }

  // Live and with a saved log open ("Live data" shown too), in every
  // language: the window still fits 1024 pixels and every tool is inside the page.
  void FitsASmallScreen() {
    auto board = StartBoard();
    QTemporaryDir dir;
    // Two hours of the simulated pack, its protections tripping now and then.
    QVERIFY(sim::WriteDemoLog(dir.path().toStdString(), "small.xls", 2 * 3600, std::time(nullptr) - 2 * 3600));
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    window->resize(1024, 600);
    QVERIFY(window->Tabs()->SelectPage(kTabTrends));
    // Start and Stop swap their buttons without the row ever holding both
    // (the window grew past the screen for good when it did).
    window->SetLanguage(kLangEnglish);
    QTest::qWait(50);
    const int width = window->width();
    window->StartPolling();
    QTest::qWait(50);
    window->StopPolling();
    QTest::qWait(50);
    QCOMPARE(window->width(), width);
    TrendsPage* page = window->TrendsTab();
    for (Language lang : {kLangSimplified, kLangTraditional, kLangEnglish}) {
      for (bool withLog : {false, true}) {
        const QString cell = QString("language %1, %2").arg(LanguageIndex(lang)).arg(withLog ? "log" : "live");
        window->SetLanguage(lang);
        if (withLog) QVERIFY2(page->OpenLog(dir.filePath("small.xls")), qPrintable(cell));
        else page->ShowLive();
        QTest::qWait(50);
        QVERIFY2(window->minimumSizeHint().width() <= 1024,
                 qPrintable(cell + ": " + QString::number(window->minimumSizeHint().width())));
        QVERIFY2(page->minimumSizeHint().width() <= page->width(), qPrintable(cell));
        // The tools and the chart are all inside the page, the chart a good part of it.
        for (QWidget* w : page->findChildren<QWidget*>()) {
          if (!w->isVisible() || w->parentWidget() != page) continue;
          QVERIFY2(page->rect().contains(w->geometry()),
                   qPrintable(cell + ": " + w->objectName() + " " + w->metaObject()->className()));
        }
        QVERIFY2(page->View()->height() >= 250, qPrintable(cell));
      }
    }
  }
};

MT_GUI_TEST_MAIN(TrendsPageTest)
#include "trends_page_test.moc"
