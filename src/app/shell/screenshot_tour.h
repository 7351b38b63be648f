#pragma once
// Walks the main window through every tab in every language against the
// simulated board and saves a PNG of each: the pictures in the README and a
// quick look at the layout in all three languages.
#include <QObject>
#include <QString>

namespace mt::gui {

class MainWindow;

// Makes the window fill the screen's available area, starts polling, waits
// for live data, reads the history log, then saves "<lang>-<tab>.png" files
// into `directory` (lang zh-CN, zh-TW, en; tab 0-5 with a short name) and
// quits the application. Returns at once; the tour runs on the event loop.
void RunScreenshotTour(MainWindow* window, const QString& directory);

}  // namespace mt::gui
