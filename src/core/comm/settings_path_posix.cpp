#include "core/comm/link_settings.h"

// Linux: the executable's folder, the settings folder from the XDG
// environment.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/files/this_program.h"

namespace mt {
namespace fs = std::filesystem;

std::string SettingsFilePath() {
  const fs::path exe = ThisProgramPath();
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string path =
      ChooseSettingsFilePath(exe.empty() ? std::string() : exe.parent_path().string(), xdg ? xdg : "", home ? home : "");
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  return path;
}

}  // namespace mt
