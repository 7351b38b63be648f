// The floor of the app's start-up benchmark: a bare Qt Widgets main window
// with seven empty tabs, started and timed as the app is (it prints
// "painted <ms>" once its window has painted, then quits). Whatever the app
// takes beyond this is the app's own.
//
//   app_startup_floor [--size WIDTHxHEIGHT]   (default 1024x600: the app's
//   window size, so that both fill as many pixels)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(const QElapsedTimer* clock) : clock_(clock) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      std::printf("painted %lld\n", static_cast<long long>(clock_->elapsed()));
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer* clock_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  int width = 1024, height = 600;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
  }
  QWidget window;
  window.setWindowTitle("floor");
  auto* tabs = new QTabWidget(&window);
  for (int t = 1; t <= 7; ++t) tabs->addTab(new QWidget, QString("Tab %1").arg(t));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(tabs);
  window.resize(width, height);
  FirstPaint watch(&clock);
  window.installEventFilter(&watch);
  window.show();
  return app.exec();
}
