#include "app/shell/about_box.h"

#include <QWidget>

#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "build_version.h"
#include "core/text/fill.h"

namespace mt::gui {

QString AboutTitle(Language lang) { return T("about.title", lang); }

QString AboutText(const QString& windowTitle, Language lang) {
  std::string commit(build::kCommit);
  if (!build::kCommitDate.empty()) commit += " (" + std::string(build::kCommitDate) + ")";
  return windowTitle + "\n\n" + T("about.summary", lang) + "\n\n" +
         Qs(TrFill("about.version", lang, {{"version", std::string(build::kVersion)}})) + "\n" +
         Qs(TrFill("about.commit", lang, {{"commit", commit}}));
}

void ShowAboutBox(QWidget* parent, Language lang) {
  ShowMessage(parent, QMessageBox::Information, AboutTitle(lang), AboutText(parent->window()->windowTitle(), lang));
}

}  // namespace mt::gui
