#pragma once
// The main window's size, kept in the one settings file beside the link
// settings (its own section, so the link keys stay as they were), and the
// rule that makes a stored or first-run size fit the screen it opens on.
#include <string>

namespace mt {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool IsSet() const { return width > 0 && height > 0; }
  bool operator==(const WindowSize&) const = default;
};

inline constexpr const char* kWindowSection = "MainWindow";
// The size of a first run on a screen with room for it.
inline constexpr WindowSize kPreferredWindowSize{1320, 720};
// The smallest screen the window is laid out for.
inline constexpr WindowSize kSmallestScreen{1024, 600};

// Not set when the file holds none (or nonsense).
WindowSize LoadWindowSize(const std::string& path);
// Writes the two keys, keeping the rest of the file. False when it cannot.
bool SaveWindowSize(const std::string& path, WindowSize size);

// The size to open at: the stored one (else the preferred one), never
// larger than the screen's available area and never smaller than the
// window's own minimum, unless the available area itself is smaller (then
// the area wins: nothing may open off-screen).
WindowSize FitWindowSize(WindowSize stored, WindowSize available, WindowSize minimum);

}  // namespace mt
