#include "app/shell/message_box.h"

namespace mt::gui {
namespace {
std::function<void(const ShownMessage&)>& Hook() {
  static std::function<void(const ShownMessage&)> hook;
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

}  // namespace mt::gui
