/*
 * Helpers for the maintenance jobs' dialogs: they map a core message icon to a Qt box icon, show
 * boxes from translation keys, add a transaction failure's named reason under a job's message, and
 * move a secret out of an entry field, wiping the temporary UTF-8 copy.
 */
#include "app/maintenance/board_job.h"

#include <QLineEdit>

#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/secret_wipe.h"

namespace mt::gui {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kError: return QMessageBox::Critical;
    case MessageIcon::kQuestion: return QMessageBox::Question;
    // kNone, and any value not listed, falls through to NoIcon.
    case MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

void ShowKeyMessage(QWidget* parent, QMessageBox::Icon icon, const char* titleKey, const char* textKey, Language lang) {
  ShowMessage(parent, icon, T(titleKey, lang), T(textKey, lang));
}

void ShowJobMessage(QWidget* parent, const MaintenanceMessage& message, const TransactionFailure& failure,
                    JobEnd end, Language lang) {
  // A message with no text key shows no box.
  if (!message.textKey) return;
  QString text = T(message.textKey, lang);
  const std::string named = TransactionFailureText(failure, lang);
  if (!named.empty()) text += "\n" + Qs(named);
  // Without a title key the "title.prompt" text is the title.
  ShowMessage(parent, BoxIcon(message.icon), T(message.titleKey ? message.titleKey : "title.prompt", lang), text, end);
}

std::string TakeSecret(QLineEdit* field) {
  QByteArray bytes = field->text().toUtf8();
  // Copied before the UTF-8 buffer is wiped; the returned string is then the copy that remains,
  // and WipeSecret below clears such a string.
  std::string secret(bytes.constData(), static_cast<size_t>(bytes.size()));
  mt::WipeSecret(bytes.data(), static_cast<size_t>(bytes.size()));
  field->clear();
  return secret;
}

void WipeSecret(std::string& secret) { mt::WipeSecret(secret); }

}  // namespace mt::gui
