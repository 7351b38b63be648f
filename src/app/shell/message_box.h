#pragma once
// Every message the windows show goes through here, so the tests can see
// it instead of a modal box waiting for a click.
#include <QMessageBox>
#include <QString>
#include <functional>

namespace mt::gui {

struct ShownMessage {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

// Shows the message modally (or hands it to the test hook when one is set).
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
// Tests set a hook to collect messages; an empty hook restores the boxes.
void SetMessageHook(std::function<void(const ShownMessage&)> hook);

// Asks a yes/no question modally; true for yes. Tests answer through a hook.
bool AskQuestion(QWidget* parent, const QString& title, const QString& text);
// The same with the two answers' texts (`no` the default, and Escape).
bool AskQuestion(QWidget* parent, const QString& title, const QString& text, const QString& yes, const QString& no);
void SetQuestionHook(std::function<bool(const ShownMessage&)> hook);

}  // namespace mt::gui
