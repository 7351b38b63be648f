#pragma once
// What a write would change, or how a file differs from the board: a table
// of the fields that differ (label, board value, page or file value, with
// units) and the choices that go with it. Before a write the technician
// confirms or cancels; with nothing read from this board since connecting
// the dialog says so and offers to read first. After comparing a file the
// technician can load it into the page.
#include <QDialog>
#include <vector>

#include "core/parameters/page_fields.h"
#include "core/text/language.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace mt::gui {

class ParameterDiffDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Mode {
    kBeforeWrite,    // board -> page, Write / Cancel
    kNoBoardRead,    // nothing to compare with: Read first / Write without comparing / Cancel
    kFileAgainstBoard,  // board -> file, Load into the page / Close
  };
  enum class Choice { kCancel, kWrite, kReadFirst, kLoadFile };

  // `differences`: before = the board, after = the page or the file.
  ParameterDiffDialog(Mode mode, std::vector<RowDifference> differences, const QString& fileName, Language lang,
                      QWidget* parent = nullptr);

  Mode GetMode() const { return mode_; }
  Choice GetChoice() const { return choice_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Summary() const { return summary_; }
  // The button that makes this choice, or nullptr when the mode has none.
  QPushButton* Button(Choice choice) const;
  // Presses the button of `choice` (tests).
  void Choose(Choice choice);

 private:
  QPushButton* AddButton(Choice choice, const QString& text);

  Mode mode_;
  Choice choice_ = Choice::kCancel;
  QLabel* summary_ = nullptr;
  QTableWidget* table_ = nullptr;
  std::vector<std::pair<Choice, QPushButton*>> buttons_;
};

}  // namespace mt::gui
