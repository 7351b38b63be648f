/*
 * Reads, writes and fits the main window's size. Load takes Width and Height from the settings
 * file's window section and rejects values that are not positive or are over 100000. Save rewrites
 * only those two keys. Fit bounds a size between the window's minimum and the screen's room.
 */
#include "core/comm/window_size.h"

#include <algorithm>

#include "core/comm/ini_file.h"

namespace mt {

WindowSize LoadWindowSize(const std::string& path) {
  const IniFile ini = IniFile::Load(path);
  const long width = ini.GetInt(kWindowSection, "Width", 0);
  const long height = ini.GetInt(kWindowSection, "Height", 0);
  // Anything beyond a wall of screens is a damaged file.
  constexpr long kLargest = 100000;
  if (width <= 0 || height <= 0 || width > kLargest || height > kLargest) return {};
  return {static_cast<int>(width), static_cast<int>(height)};
}

bool SaveWindowSize(const std::string& path, WindowSize size) {
  // An unset size writes nothing and reports false.
  if (!size.IsSet()) return false;
  IniFile ini = IniFile::Load(path);
  ini.Set(kWindowSection, "Width", std::to_string(size.width));
  ini.Set(kWindowSection, "Height", std::to_string(size.height));
  return ini.Save(path);
}

WindowSize FitWindowSize(WindowSize stored, WindowSize available, WindowSize minimum) {
  WindowSize size = stored.IsSet() ? stored : kPreferredWindowSize;
  auto fit = [](int wanted, int least, int room) {
    const int grown = std::max(wanted, least);
    // A room of 0 or less counts as unknown and only grows the size to the minimum; e.g. wanted
    // 1320, least 900 and room 1280 give 1280, and room 800 gives 800 even though that is under
    // the minimum.
    return room > 0 ? std::min(grown, room) : grown;
  };
  size.width = fit(size.width, minimum.width, available.width);
  size.height = fit(size.height, minimum.height, available.height);
  return size;
}

}  // namespace mt
