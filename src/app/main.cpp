// morvanetools: the desktop app.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel window("MORVANETOOLS V2.7-20230306");
  window.setWindowTitle("MORVANETOOLS V2.7-20230306");
  window.show();
  return app.exec();
}
