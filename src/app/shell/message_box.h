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

// How a board job ended, told with its closing message: the main window's
// status line follows the last job, and a job the board answered clears the
// window's "no answer" note.
enum class JobEnd { kNotAJob, kSucceeded, kFailed };

// Shows the message modally (or hands it to the test hook when one is set).
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                 JobEnd end = JobEnd::kNotAJob);
// Told of every message before it shows (the main window's status line);
// an empty function stops it.
using MessageObserver = std::function<void(QWidget* parent, const ShownMessage& message, JobEnd end)>;
void SetMessageObserver(MessageObserver observer);
// Tests set a hook to collect messages; an empty hook restores the boxes.
void SetMessageHook(std::function<void(const ShownMessage&)> hook);

// Asks a yes/no question modally; true for yes. Tests answer through a hook.
bool AskQuestion(QWidget* parent, const QString& title, const QString& text);
// The same with the two answers' texts (`no` the default, and Escape).
bool AskQuestion(QWidget* parent, const QString& title, const QString& text, const QString& yes, const QString& no);
void SetQuestionHook(std::function<bool(const ShownMessage&)> hook);

}  // namespace mt::gui
