#include "core/comm/link_settings.h"

// Linux: the executable's folder from /proc/self/exe, the settings folder
// from the XDG environment.
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace mt {
namespace fs = std::filesystem;

std::string SettingsFilePath() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string path =
      ChooseSettingsFilePath(ec ? std::string() : exe.parent_path().string(), xdg ? xdg : "", home ? home : "");
  fs::create_directories(fs::path(path).parent_path(), ec);
  return path;
}

}  // namespace mt
