#include "core/comm/link_settings.h"

// Windows: the executable's folder from GetModuleFileNameW, the settings
// folder from %APPDATA% (read wide, so a user name in Chinese survives).
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/files/native_path.h"

namespace mt {
namespace fs = std::filesystem;
namespace {

std::string ExeFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);  // a long path: try again with room for it
  }
  return Utf8Path(fs::path(buffer).parent_path());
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
