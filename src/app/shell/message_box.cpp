#include "app/shell/message_box.h"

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
}  // namespace

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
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

void SetQuestionHook(std::function<bool(const ShownMessage&)> hook) { QuestionHook() = std::move(hook); }

}  // namespace mt::gui
