#pragma once
// Small widget helpers the service pages share: fields sized to the widest
// text they show (so the layouts stay compact from 1024x600 up), a text set
// only when it changed, and the Enter/Escape keys that never close a page.
#include <QString>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QValidator;
class QWidget;

namespace mt::gui {

// A read-only field wide enough for `sample`.
QLineEdit* MakeReadOnlyField(QWidget* parent, const QString& sample);
// An input field wide enough for `sample`, taking only what `validator` lets through.
QLineEdit* MakeInputField(QWidget* parent, const QString& sample, QValidator* validator = nullptr);
// A label for a signed difference, right-aligned, wide enough for `sample`.
QLabel* MakeDifferenceLabel(QWidget* parent, const QString& sample);
void SetText(QLineEdit* field, const QString& text);
void SetText(QLabel* label, const QString& text);
// True (and the key taken) for Enter, Return and Escape.
bool SwallowDialogKey(QKeyEvent* event);

}  // namespace mt::gui
