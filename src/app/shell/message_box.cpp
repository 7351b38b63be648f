/*
 * Routes every message and yes/no question either to a hook set through the setters below or to a
 * modal QMessageBox. Function-local statics hold the message hook, the question hook and the
 * observer, each unset while empty. The observer sees each message before the hook or box does;
 * questions never reach it.
 */
#include "app/shell/message_box.h"

#include <QPushButton>

namespace mt::gui {
namespace {
std::function<void(const ShownMessage&)>& Hook() {
  static std::function<void(const ShownMessage&)> hook;
  return hook;
}
std::function<bool(const ShownMessage&)>& QuestionHook() {
  static std::function<bool(const ShownMessage&)> hook;
  return hook;
}
MessageObserver& Observer() {
  static MessageObserver observer;
  return observer;
}
}  // namespace

void SetMessageObserver(MessageObserver observer) { Observer() = std::move(observer); }

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text, JobEnd end) {
  // The observer runs even when a hook takes the message, so the window's status line still
  // follows job ends in tests.
  if (Observer()) Observer()(parent, {icon, title, text}, end);
  if (Hook()) {
    Hook()({icon, title, text});
    return;
  }
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.exec();
}

void SetMessageHook(std::function<void(const ShownMessage&)> hook) { Hook() = std::move(hook); }

bool AskQuestion(QWidget* parent, const QString& title, const QString& text) {
  if (QuestionHook()) return QuestionHook()({QMessageBox::Question, title, text});
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool AskQuestion(QWidget* parent, const QString& title, const QString& text, const QString& yes, const QString& no) {
  // The hook gets only the question, not the two button texts.
  if (QuestionHook()) return QuestionHook()({QMessageBox::Question, title, text});
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  QPushButton* yesButton = box.addButton(yes, QMessageBox::YesRole);
  QPushButton* noButton = box.addButton(no, QMessageBox::NoRole);
  box.setDefaultButton(noButton);
  box.setEscapeButton(noButton);
  box.exec();
  // Escape clicks noButton, so anything but a click on the yes button returns false.
  return box.clickedButton() == yesButton;
}

void SetQuestionHook(std::function<bool(const ShownMessage&)> hook) { QuestionHook() = std::move(hook); }

}  // namespace mt::gui
