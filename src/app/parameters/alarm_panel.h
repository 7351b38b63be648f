#pragma once
// The alarm thresholds of the parameter page: fifteen rows, each a
// threshold and a release edit with its unit, inside the page's alarm
// group. The panel has no commands of its own; its values travel with the
// rest of the set through the page's model (read, write, files).
#include <QWidget>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "core/text/language.h"

class QLabel;
class QLineEdit;

namespace mt::gui {

class AlarmPanel : public QWidget {
  Q_OBJECT

 public:
  explicit AlarmPanel(QWidget* parent = nullptr);

  // The edit of an alarm register by its file key, or nullptr.
  QLineEdit* Edit(std::string_view fileKey) const;
  // Every edit with its file key, top to bottom, threshold before release.
  const std::vector<std::pair<std::string, QLineEdit*>>& Edits() const { return edits_; }
  void Relabel(Language lang);

 private:
  std::vector<std::pair<std::string, QLineEdit*>> edits_;
  std::vector<QLabel*> rowLabels_;
  std::vector<QLabel*> releaseLabels_;
};

}  // namespace mt::gui
