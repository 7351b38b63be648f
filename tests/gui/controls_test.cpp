// The self-drawn controls: the gauge's fill rule, the text progress bar's
// repaint rule, disabled tabs and hover tracking.
#include <QMouseEvent>
#include <QTest>

#include "app/controls/battery_gauge.h"
#include "app/controls/page_tab_ctrl.h"
#include "app/controls/text_progress_ctrl.h"
#include "gui_fixture.h"

using namespace mt::gui;

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void BatteryGaugeFillsBelowTheShoulderThenTheCap_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("filledPixels");  // of an inner height of 300
    QTest::newRow("empty") << 0 << 0;
    // The body below the shoulder is 14/15 of the 300 inner pixels, 280 px; half of it is 140.
    QTest::newRow("half: 0.5 x 14/15") << 50 << 140;
    // 0.96 × 280 = 268.8, shown as 268, still inside the 280 px body.
    QTest::newRow("27/28 of the range stays under the shoulder") << 96 << 268;
    // Past the body, the remaining 20 px cap fills, reaching 291 px at 99 and all 300 px at 100.
    QTest::newRow("the cap fills last") << 99 << 291;
    QTest::newRow("full") << 100 << 300;
  }
  void BatteryGaugeFillsBelowTheShoulderThenTheCap() {
    QFETCH(int, position);
    QFETCH(int, filledPixels);
    BatteryGauge gauge;
    // A height of 302 gives the inner height of 300 that the expected pixel counts are computed
    // for.
    gauge.resize(100, 302);
    gauge.SetPos(position);
    QCOMPARE(gauge.FilledPixels(), filledPixels);
    gauge.SetPos(140);  // outside the range: ignored
    // Pos still reports the value set before the out-of-range call.
    QCOMPARE(gauge.Pos(), position);
  }

  void TextProgressRepaintsOnlyWhenTheBarWidens() {
    TextProgressCtrl bar;
    bar.resize(200, 20);
    bar.SetPos(33);
    QCOMPARE(bar.ShownText(), QString("33 %"));
    // 33 % of 200 px is 66 px.
    QCOMPARE(bar.BarWidth(), 66);
    const int requests = bar.RepaintRequests();
    // The same position leaves the width unchanged, so no repaint is requested.
    bar.SetPos(33);
    QCOMPARE(bar.RepaintRequests(), requests);
    bar.SetText("Downloading");
    QCOMPARE(bar.ShownText(), QString("Downloading"));
    // A new text asks for one repaint even though the bar stays 66 px wide.
    QCOMPARE(bar.RepaintRequests(), requests + 1);
    bar.StepIt();  // 34 % of 200 px is 68 px: the bar widens, one repaint
    QCOMPARE(bar.BarWidth(), 68);
    QCOMPARE(bar.RepaintRequests(), requests + 2);
  }

  void DisabledTabKeepsTheCurrentPage() {
    PageTabCtrl tabs;
    tabs.resize(600, 400);
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs.AddPage(first, "one");
    // The false argument adds the page disabled, as the later SetPageEnabled call shows.
    tabs.AddPage(second, "two", false);
    tabs.show();
    // SelectPage reports the refusal with false, and the first page stays shown.
    QVERIFY(!tabs.SelectPage(1));
    QCOMPARE(tabs.CurrentIndex(), 0);
    QVERIFY(first->isVisible() && !second->isVisible());
    tabs.SetPageEnabled(1, true);
    QVERIFY(tabs.SelectPage(1));
    QVERIFY(!first->isVisible() && second->isVisible());
    // Selecting the page that is already current still returns true.
    QVERIFY(tabs.SelectPage(1));
  }

  void LeavingTheTabsClearsTheHover() {
    PageTabCtrl tabs;
    tabs.resize(600, 400);
    tabs.AddPage(new QWidget, "one");
    tabs.AddPage(new QWidget, "two");
    tabs.show();
    QTest::mouseMove(&tabs, tabs.TabRect(1).center());
    // QTRY_COMPARE retries because the hover follows the delivered mouse-move event.
    QTRY_COMPARE(tabs.HoveredTab(), 1);
    QEvent leave(QEvent::Leave);
    // A Leave event alone, with no further move, resets the hover to -1.
    QApplication::sendEvent(&tabs, &leave);
    QCOMPARE(tabs.HoveredTab(), -1);
  }
};

MT_GUI_TEST_MAIN(ControlsTest)
#include "controls_test.moc"
