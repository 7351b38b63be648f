#pragma once
// The tool's pictures, drawn in code: the MOSFET switch off and on, the
// protection or alarm indicator lit and clear, and the window icon.
#include <QIcon>
#include <QPixmap>

namespace mt::gui {

QPixmap FetOffPicture(int size);
QPixmap FetOnPicture(int size);
// Lit: a filled red lamp with a white exclamation mark. Clear: an empty grey
// ring. The two differ in shape as well as colour.
QPixmap IndicatorPicture(int size);
QPixmap IndicatorClearPicture(int size);
QIcon AppIcon();

}  // namespace mt::gui
