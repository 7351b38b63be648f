/*
 * Builds the About box's title and text in the chosen language and shows them as an information
 * message.
 */
#include "app/shell/about_box.h"

#include <QWidget>

#include "app/shell/message_box.h"
#include "app/shell/ui_text.h"
#include "core/text/fill.h"

namespace mt::gui {

QString AboutTitle(Language lang) { return T("about.title", lang); }

QString AboutText(const QString& windowTitle, const AboutBuild& build, Language lang) {
  // The text is the window title, the summary, then the version and commit lines, filled from the
  // catalogue.
  return windowTitle + "\n\n" + T("about.summary", lang) + "\n\n" +
         Qs(TrFill("about.version", lang, {{"version", build.version}})) + "\n" +
         Qs(TrFill("about.commit", lang, {{"commit", build.commit}}));
}

void ShowAboutBox(QWidget* parent, const AboutBuild& build, Language lang) {
  // The parent must not be null, since its window supplies the title.
  ShowMessage(parent, QMessageBox::Information, AboutTitle(lang),
              AboutText(parent->window()->windowTitle(), build, lang));
}

}  // namespace mt::gui
