#pragma once
// The About box: the window title's version, what the tool is, and this
// build's version and the commit it was made from, so a technician can say
// exactly what runs. Opened by the "?" button at the right end of the top
// row, or F1.
#include <QString>
#include <string>

#include "core/text/language.h"

class QWidget;

namespace mt::gui {

struct AboutBuild {
  std::string version;  // "2.7"
  std::string commit;   // "1a2b3c4 (2026-12-13)"
};

QString AboutTitle(Language lang);
QString AboutText(const QString& windowTitle, const AboutBuild& build, Language lang);
void ShowAboutBox(QWidget* parent, const AboutBuild& build, Language lang);

}  // namespace mt::gui
