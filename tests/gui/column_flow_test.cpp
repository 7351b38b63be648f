// How the parameter page's groups are placed in columns for the width there
// is: as many as fit, the tallest column as short as it can be, the order of
// adding kept where that costs nothing.
#include <QTest>
#include <QWidget>

#include "app/controls/column_flow.h"
#include "gui_fixture.h"

using mt::gui::ColumnFlow;
using mt::gui::PlaceInColumns;

class ColumnFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void Split_data() {
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("expected");
    // At 2000 px every 100 px group would fit side by side, but the split stops at four columns,
    // so the fifth group (10 px high) goes under the fourth in column 3.
    QTest::newRow("wide enough for every group side by side, four at most")
        << QList<int>{100, 100, 100, 100, 100} << QList<int>{100, 100, 100, 100, 10} << 2000
        << QList<int>{0, 1, 2, 3, 3};
    // Two 300 px groups need 300 + 6 + 300 = 606 px with the spacing of 6 passed to
    // PlaceInColumns, so 599 px leaves a single column.
    QTest::newRow("too narrow for two: one column")
        << QList<int>{300, 300} << QList<int>{50, 50} << 599 << QList<int>{0, 0};
    QTest::newRow("spacing counts: exactly wide enough for two")
        << QList<int>{300, 300} << QList<int>{50, 50} << 606 << QList<int>{0, 1};
    // 500 + 6 + 200 = 706 fits in 720 but a third column would not, so the wide group stands alone
    // and the three narrow ones share the second column.
    QTest::newRow("a wide first group keeps the narrow ones together")
        << QList<int>{500, 200, 200, 200} << QList<int>{300, 100, 100, 100} << 720 << QList<int>{0, 1, 1, 1};
    // 212 px holds two 100 px columns (206) but not three (312); kept in order, 400 | 100 + 100 +
    // 200 makes the tallest column 400.
    QTest::newRow("heights balanced in order")
        << QList<int>{100, 100, 100, 100} << QList<int>{400, 100, 100, 200} << 212 << QList<int>{0, 1, 1, 1};
    // In order the best split is 200 + 300 | 100 + 200, tallest 500; putting the last group under
    // the first gives 400 | 400, so the order gives way.
    QTest::newRow("a later group goes under an earlier one when that is shorter")
        << QList<int>{100, 100, 100, 100} << QList<int>{200, 300, 100, 200} << 212 << QList<int>{0, 1, 1, 0};
    QTest::newRow("nothing fits: one column anyway")
        << QList<int>{900} << QList<int>{50} << 300 << QList<int>{0};
  }
  void Split() {
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, heights);
    QFETCH(int, available);
    QFETCH(QList<int>, expected);
    const std::vector<int> w(widths.begin(), widths.end()), h(heights.begin(), heights.end());
    // The result holds one column index per group, in the order the groups were given; 6 is the
    // spacing between columns.
    const std::vector<int> split = PlaceInColumns(w, h, available, 6);
    QCOMPARE(QList<int>(split.begin(), split.end()), expected);
  }

  void ReflowMovesTheWidgetsAndKeepsThem() {
    ColumnFlow flow;
    QList<QWidget*> widgets;
    for (int i = 0; i < 3; ++i) {
      auto* w = new QWidget;
      w->setMinimumSize(200, 100);
      flow.AddWidget(w);
      widgets << w;
    }
    // At 2000 px each 200 px widget gets its own column; at 300 px two columns would need 406 px,
    // so all three stack in one.
    flow.Reflow(2000);
    QCOMPARE(flow.ColumnSizes(), (std::vector<int>{1, 1, 1}));
    flow.Reflow(300);
    QCOMPARE(flow.ColumnSizes(), (std::vector<int>{3}));
    // Regrouping keeps each widget a child of the flow, so Qt still deletes them with it; the last
    // reflow shows the three-column split comes back.
    for (QWidget* w : widgets) QCOMPARE(w->parentWidget(), &flow);
    flow.Reflow(2000);
    QCOMPARE(flow.ColumnSizes(), (std::vector<int>{1, 1, 1}));
  }
};

MT_GUI_TEST_MAIN(ColumnFlowTest)
#include "column_flow_test.moc"
