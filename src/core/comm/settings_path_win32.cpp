#include "core/comm/link_settings.h"

// Windows: the executable's folder, the settings folder from %APPDATA% (read wide, so a user name in Chinese survives).
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/files/native_path.h"
#include "core/files/this_program.h"

namespace mt {
namespace fs = std::filesystem;
namespace {

std::string ExeFolder() {
  const fs::path self = ThisProgramPath();
  return self.empty() ? std::string() : Utf8Path(self.parent_path());
}

std::string AppData() {
  const wchar_t* value = ::_wgetenv(L"APPDATA");
  return value ? Utf8Path(fs::path(value)) : std::string();
}

}  // namespace

std::string SettingsFilePath() {
  const std::string path = ChooseWindowsSettingsFilePath(ExeFolder(), AppData());
  std::error_code ec;
  fs::create_directories(NativePath(path).parent_path(), ec);
  return path;
}

}  // namespace mt
