#include "app/maintenance/board_job.h"

#include <QLineEdit>
#include <string.h>

#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"

namespace mt::gui {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kError: return QMessageBox::Critical;
    case MessageIcon::kQuestion: return QMessageBox::Question;
    case MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

void ShowKeyMessage(QWidget* parent, QMessageBox::Icon icon, const char* titleKey, const char* textKey, int lang) {
  ShowMessage(parent, icon, T(titleKey, lang), T(textKey, lang));
}

void ShowPortRefusal(QWidget* parent, SessionOpen open, const PortTexts& texts, int lang) {
  switch (open) {
    case SessionOpen::kOccupied: ShowKeyMessage(parent, texts.icon, texts.title, texts.occupied, lang); break;
    case SessionOpen::kOpenFailed: ShowKeyMessage(parent, texts.icon, texts.title, texts.openFailed, lang); break;
    case SessionOpen::kOpen:
    case SessionOpen::kCancelled: break;
  }
}

void ShowJobMessage(QWidget* parent, const MaintenanceMessage& message, int lang) {
  if (!message.textKey) return;
  ShowKeyMessage(parent, BoxIcon(message.icon), message.titleKey ? message.titleKey : "title.prompt", message.textKey,
                 lang);
}

std::string TakeSecret(QLineEdit* field) {
  QByteArray bytes = field->text().toUtf8();
  std::string secret(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (!bytes.isEmpty()) explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
  field->clear();
  return secret;
}

void WipeSecret(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace mt::gui
