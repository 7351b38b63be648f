#include "cli/secret_prompt.h"

// Windows: the console's echo is turned off for the line, which is read as
// UTF-16 (ReadConsoleW) so any character of a password arrives whole.
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "core/files/native_path.h"
#include "core/maintenance/secret_wipe.h"

namespace mt::cli {
namespace {

HANDLE g_input = INVALID_HANDLE_VALUE;
DWORD g_savedMode = 0;

// Ctrl+C, Ctrl+Break or a closed console at the prompt: the echo comes back
// and bmsctl ends, as the default handler would end it.
BOOL WINAPI RestoreEchoAndEnd(DWORD) {
  ::SetConsoleMode(g_input, g_savedMode);
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

bool ReadSecret(const char* prompt, std::string& secret) {
  secret.clear();
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) {
    // Not a console: a line of standard input.
    const bool got = static_cast<bool>(std::getline(std::cin, secret));
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    return got;
  }
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  g_input = input;
  g_savedMode = mode;
  ::SetConsoleCtrlHandler(RestoreEchoAndEnd, TRUE);
  ::SetConsoleMode(input, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::wstring line;
  bool got = false;
  for (;;) {
    wchar_t buffer[128];
    DWORD n = 0;
    if (!::ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &n, nullptr) || n == 0) break;
    got = true;
    line.append(buffer, n);
    WipeSecret(buffer, sizeof buffer);
    if (line.back() == L'\n') break;
  }
  ::SetConsoleMode(input, mode);
  ::SetConsoleCtrlHandler(RestoreEchoAndEnd, FALSE);
  std::fprintf(stderr, "\n");
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  secret = Utf8FromWide(line);
  WipeSecret(line.data(), line.size() * sizeof(wchar_t));
  return got;
}

}  // namespace mt::cli
