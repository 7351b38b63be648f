#pragma once
// The upgrade dialog's part of the screenshot tour: the dialog in each
// language, idle with an example file chosen and in the middle of a
// download to the demo board.
#include <QString>

namespace mt::gui {

class MainWindow;

// Saves "<lang>-upgrade-idle.png" and "<lang>-upgrade-download.png" into
// `directory`; false when a download did not get under way.
bool SaveUpgradeDialogShots(MainWindow* window, const QString& directory);

}  // namespace mt::gui
