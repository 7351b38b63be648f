#include "core/files/this_program.h"

#include <windows.h>

#include <string>

namespace mt {

std::filesystem::path ThisProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // a long path: try again with room for it
  }
}

}  // namespace mt
