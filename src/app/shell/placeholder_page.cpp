/*
 * Shows one centred grey note, first in language 0; Relabel replaces its text with the
 * "shell.page.later" string in the given language.
 */
#include "app/shell/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/ui_text.h"

namespace mt::gui {

PlaceholderPage::PlaceholderPage(QWidget* parent) : QWidget(parent), note_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  note_->setAlignment(Qt::AlignCenter);
  note_->setStyleSheet("color: #606878;");
  layout->addWidget(note_);
  Relabel(0);
}

void PlaceholderPage::Relabel(int lang) { note_->setText(T("shell.page.later", lang)); }

}  // namespace mt::gui
