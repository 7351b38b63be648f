#pragma once
// The About box: the window title's version, the build's version and the
// commit it was made from, so a technician can say exactly what runs.
// Opened by the "?" button at the right end of the top row, or F1.
#include <QString>

#include "core/text/language.h"

class QWidget;

namespace mt::gui {

QString AboutTitle(Language lang);
// The window's title (the tool's own version), what the tool is, and this build.
QString AboutText(const QString& windowTitle, Language lang);
void ShowAboutBox(QWidget* parent, Language lang);

}  // namespace mt::gui
