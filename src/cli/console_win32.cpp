#include "cli/console.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "core/files/native_path.h"

namespace mt::cli {
namespace {

// The console's output code page before bmsctl set UTF-8, given back at the
// end: the console (cmd.exe, PowerShell) outlives bmsctl.
UINT g_codePageBefore = 0;
void RestoreCodePage() { ::SetConsoleOutputCP(g_codePageBefore); }

}  // namespace

std::vector<std::string> PrepareConsole(int argc, char** argv) {
  // Output: the console shows the UTF-8 bytes as the characters they are.
  g_codePageBefore = ::GetConsoleOutputCP();
  if (g_codePageBefore != 0 && g_codePageBefore != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreCodePage);
  // Arguments: argv holds them in the system's ANSI code page, which loses
  // characters outside it; the wide command line has them all.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace mt::cli
