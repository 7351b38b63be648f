/*
 * Converts between the tool's UTF-8 path text and the forms the system takes: a
 * std::filesystem::path that reads the bytes as UTF-8, UTF-16 for Win32 calls, and back again. It
 * also opens files, checks write rights and quotes one argument for CreateProcessW.
 */
#include "core/files/native_path.h"

#include <algorithm>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mt {

std::filesystem::path NativePath(std::string_view utf8) {
  // Building the path from std::u8string makes it read the bytes as UTF-8 on every platform; a
  // plain std::string would be read in the narrow system encoding on Windows.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
#ifdef _WIN32
  std::wstring wideMode;
  // The mode letters are ASCII, so widening each char one to one is enough.
  for (const char* m = mode; *m; ++m) wideMode += static_cast<wchar_t>(*m);
  return ::_wfopen(NativePath(utf8Path).c_str(), wideMode.c_str());
#else
  return std::fopen(utf8Path.c_str(), mode);
#endif
}

bool MayWrite(const std::string& utf8Path) {
#ifdef _WIN32
  // Windows knows no execute right on folders: the read-only flag decides.
  return ::_waccess(NativePath(utf8Path).c_str(), 2) == 0;
#else
  std::error_code ec;
  // On an error such as a missing path, folder is false, so only W_OK is tested and access reports
  // the failure.
  const bool folder = std::filesystem::is_directory(utf8Path, ec);
  // Creating a file in a folder needs the search right (X_OK) as well as the write right.
  return ::access(utf8Path.c_str(), folder ? W_OK | X_OK : W_OK) == 0;
#endif
}

#ifdef _WIN32
std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  // A first call with no buffer returns the needed length; 0 means failure and leaves the result
  // empty.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring QuotedArgument(const std::wstring& arg) {
  // An argument with no blank or quote passes unchanged; an empty one still becomes "" so that it
  // is not lost.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes matter only before a quote. Before a literal quote they are doubled and one more
    // escapes it, so a\"b becomes a\\\"b; elsewhere they are copied as they were.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}
#endif

}  // namespace mt
