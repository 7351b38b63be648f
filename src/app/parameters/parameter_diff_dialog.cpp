/*
 * Shows the fields that differ between the board and the page or a file, and records which button
 * ended the dialog. The constructor takes a summary text and a button set from the mode. It fills
 * a read-only three-column table from each difference's before and after rows, and hides the table
 * when nothing differs. Every button leads to Choose, which stores the choice and then accepts or
 * rejects. A finished handler reads GetChoice afterwards.
 */
#include "app/parameters/parameter_diff_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/parameters/field_widgets.h"
#include "app/shell/ui_text.h"
#include "core/text/fill.h"

namespace mt::gui {

ParameterDiffDialog::ParameterDiffDialog(Mode mode, std::vector<RowDifference> differences, const QString& fileName,
                                         Language lang, QWidget* parent)
    : QDialog(parent), mode_(mode) {
  const bool file = mode == Mode::kFileAgainstBoard;
  setWindowTitle(T(file ? "param.diff.compare_title" : "param.diff.title", lang));
  summary_ = new QLabel(this);
  summary_->setWordWrap(true);
  // The count sets both the table's row count and the empty-case layout. With 0 rows the table is
  // hidden and the dialog opens at 440 by 140 instead of 560 by 420.
  const int count = static_cast<int>(differences.size());
  const std::string name = fileName.toStdString();
  switch (mode) {
    case Mode::kBeforeWrite:
      summary_->setText(count == 0 ? T("param.diff.no_changes", lang)
                                   : Qs(TrFill("param.diff.changes", lang, {{"count", count}})));
      break;
    // This mode shows the same text whatever the count, since there is no read set to compare
    // against.
    case Mode::kNoBoardRead: summary_->setText(T("param.diff.no_read", lang)); break;
    case Mode::kFileAgainstBoard:
      summary_->setText(count == 0 ? Qs(TrFill("param.diff.file_same", lang, {{"file", name}}))
                                   : Qs(TrFill("param.diff.file_changes", lang, {{"file", name}, {"count", count}})));
      break;
  }

  table_ = new QTableWidget(count, 3, this);
  table_->setHorizontalHeaderLabels({T("param.diff.col.field", lang), T("param.diff.col.board", lang),
                                     T(file ? "param.diff.col.file" : "param.diff.col.page", lang)});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int r = 0; r < count; ++r) {
    const RowDifference& d = differences[static_cast<size_t>(r)];
    // Column 0 names the field from the board row. Its tooltip holds the bare key, so the register
    // key stays visible even when the label stands first.
    auto* label = new QTableWidgetItem(FieldText(d.before));
    label->setToolTip(Qs(d.before.key));
    table_->setItem(r, 0, label);
    // Columns 1 and 2 show board value then page or file value, both through ShownValue. Units,
    // on/off and list texts therefore match what the page shows.
    table_->setItem(r, 1, new QTableWidgetItem(ShownValue(d.before, lang)));
    table_->setItem(r, 2, new QTableWidgetItem(ShownValue(d.after, lang)));
  }
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setVisible(count > 0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(table_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  layout->addLayout(row);
  // The lambda captures the layout row by reference. Buttons sit left to right in the order added,
  // pushed right by the stretch added first.
  auto add = [&](Choice choice, const char* key) { row->addWidget(AddButton(choice, T(key, lang))); };
  switch (mode) {
    case Mode::kBeforeWrite:
      add(Choice::kWrite, "param.diff.write");
      add(Choice::kCancel, "param.diff.cancel");
      break;
    case Mode::kNoBoardRead:
      add(Choice::kReadFirst, "param.diff.read_first");
      add(Choice::kWrite, "param.diff.write_anyway");
      add(Choice::kCancel, "param.diff.cancel");
      break;
    case Mode::kFileAgainstBoard:
      add(Choice::kLoadFile, "param.diff.load");
      add(Choice::kCancel, "param.diff.close");
      break;
  }
  // Nothing is written by Enter alone: the first button is never the default.
  for (auto& [choice, button] : buttons_) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  // Focus starts on the kCancel button. Every mode adds one, captioned Close when comparing a
  // file.
  if (QPushButton* cancel = Button(Choice::kCancel)) cancel->setFocus();
  resize(count > 0 ? 560 : 440, count > 0 ? 420 : 140);
}

QPushButton* ParameterDiffDialog::AddButton(Choice choice, const QString& text) {
  auto* button = new QPushButton(text, this);
  // The choice is captured by value, so each button stays tied to the choice it was made for.
  connect(button, &QPushButton::clicked, this, [this, choice] { Choose(choice); });
  buttons_.emplace_back(choice, button);
  return button;
}

// Linear search over at most three buttons. It returns nullptr for a choice the mode did not add,
// e.g. kLoadFile in kBeforeWrite.
QPushButton* ParameterDiffDialog::Button(Choice choice) const {
  for (const auto& [c, button] : buttons_) {
    if (c == choice) return button;
  }
  return nullptr;
}

void ParameterDiffDialog::Choose(Choice choice) {
  // The choice is stored before accept or reject, so a finished handler already sees it. Because
  // choice_ starts as kCancel, closing the window without pressing a button also reads as cancel.
  choice_ = choice;
  if (choice == Choice::kCancel) reject();
  else accept();
}

}  // namespace mt::gui
