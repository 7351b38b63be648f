#pragma once
// The tool's pictures, drawn in code: the MOSFET switch off and on, the lit
// protection or alarm indicator, and the window icon.
#include <QIcon>
#include <QPixmap>

namespace mt::gui {

QPixmap FetOffPicture(int size);
QPixmap FetOnPicture(int size);
QPixmap IndicatorPicture(int size);
QIcon AppIcon();

}  // namespace mt::gui
