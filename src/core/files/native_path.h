#pragma once
// Paths are UTF-8 everywhere inside the tool (settings, command line,
// messages). The system takes them in its own form at its edge: on Linux the
// same bytes, on Windows UTF-16, so a folder named 电池 works on both.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace mt {

// The path the system's calls and the standard library's streams take.
std::filesystem::path NativePath(std::string_view utf8);
// A path back in UTF-8, for messages and settings.
std::string Utf8Path(const std::filesystem::path& path);
// std::fopen for a UTF-8 path (nullptr when it does not open).
std::FILE* OpenFile(const std::string& utf8Path, const char* mode);
// Whether this user may write the file (or, for a folder, create files in it).
bool MayWrite(const std::string& utf8Path);

#ifdef _WIN32
// UTF-16 text of the Win32 calls to UTF-8 and back (unpaired surrogates and
// broken UTF-8 become U+FFFD).
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);
// One argument of a command line for CreateProcessW, as the started
// program's C runtime splits it back: quoted when it holds blanks or quotes,
// with the backslashes before a quote (and before the closing quote) doubled.
std::wstring QuotedArgument(const std::wstring& arg);
#endif

}  // namespace mt
