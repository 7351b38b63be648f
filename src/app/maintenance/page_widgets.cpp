/*
 * Builds fields and labels sized from a sample text and the widget's own font and style, writes
 * texts only when they differ, and swallows the keys that would close a page. MakeReadOnlyField
 * builds on MakeInputField, which takes its width from FieldWidth.
 */
#include "app/maintenance/page_widgets.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace mt::gui {
namespace {
// The width a line edit needs to show `sample` whole, in its style.
int FieldWidth(QLineEdit* field, const QString& sample) {
  const QFontMetrics metrics(field->font());
  QStyleOptionFrame option;
  option.initFrom(field);
  // With the style's frame width in the option, sizeFromContents adds that style's frame and
  // padding around the text size.
  option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
  // The line edit keeps a few pixels beside its text for margins and the cursor.
  const QSize text(metrics.horizontalAdvance(sample) + 8, metrics.height());
  return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, field).width();
}
}  // namespace

QLineEdit* MakeReadOnlyField(QWidget* parent, const QString& sample) {
  QLineEdit* field = MakeInputField(parent, sample);
  field->setReadOnly(true);
  // Without focus, Tab passes over the read-only field.
  field->setFocusPolicy(Qt::NoFocus);
  return field;
}

QLineEdit* MakeInputField(QWidget* parent, const QString& sample, QValidator* validator) {
  auto* field = new QLineEdit(parent);
  // The width is fixed, so the field doesn't grow with the layout; text longer than the sample
  // scrolls inside it.
  field->setFixedWidth(FieldWidth(field, sample));
  if (validator) field->setValidator(validator);
  return field;
}

QLabel* MakeDifferenceLabel(QWidget* parent, const QString& sample) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // This is only a minimum: longer text can still widen the label.
  label->setMinimumWidth(QFontMetrics(label->font()).horizontalAdvance(sample) + 2);
  label->setStyleSheet("color: #1a5fb4;");
  return label;
}

void SetText(QLineEdit* field, const QString& text) {
  // An equal text isn't set again, so repeated refreshes with the same value leave the field as it
  // is.
  if (field->text() != text) field->setText(text);
}

void SetText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

bool SwallowDialogKey(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    // The key is accepted and true is returned, so the caller skips its base handler; any other
    // key returns false and is handled as usual.
    event->accept();
    return true;
  }
  return false;
}

}  // namespace mt::gui
