#pragma once
// A tab whose functions come in a later version (parameters, calibration,
// history, other functions): it says so in the interface language.
#include <QWidget>

class QLabel;

namespace mt::gui {

class PlaceholderPage : public QWidget {
  Q_OBJECT

 public:
  explicit PlaceholderPage(QWidget* parent = nullptr);
  void Relabel(int lang);

 private:
  QLabel* note_;
};

}  // namespace mt::gui
