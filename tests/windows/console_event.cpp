// console_event.exe TRIGGER EVENT PROGRAM [ARGS...]: runs PROGRAM in this
// console and, once the file TRIGGER exists, sends the console control event
// EVENT (c: Ctrl+C, break: Ctrl+Break, c-twice: Ctrl+C and a moment later
// Ctrl+C again) to every program of the console, as a technician's key
// press would; then waits for PROGRAM and exits with its exit code. The wine
// tests use it to stop bmsctl.exe in the middle of a job.
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/files/native_path.h"

using mt::QuotedArgument;

namespace {

bool Exists(const wchar_t* path) { return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: console_event TRIGGER c|c-twice|break PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::wstring kind = argv[2];
  const DWORD event = kind == L"break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
  const int times = kind == L"c-twice" ? 2 : 1;
  std::wstring commandLine = QuotedArgument(argv[3]);
  for (int i = 4; i < argc; ++i) commandLine += L" " + QuotedArgument(argv[i]);
  // The program gets this one's standard handles, and a console to share
  // with it (a program started from a Linux shell under wine has none).
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  if (!::GetConsoleWindow()) {
    ::FreeConsole();
    if (!::AllocConsole()) std::fprintf(stderr, "console_event: no console (error %lu)\n", ::GetLastError());
  }
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(argv[3], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    std::fprintf(stderr, "console_event: cannot start %ls (error %lu)\n", argv[3], ::GetLastError());
    return 127;
  }
  ::CloseHandle(child.hThread);
  // This program lets the event pass by; the one it runs gets it. (Set
  // only now: a program inherits "ignore Ctrl+C" from the one that starts it.)
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  int sent = 0;
  while (::WaitForSingleObject(child.hProcess, sent ? 200 : 20) == WAIT_TIMEOUT) {
    if (sent < times && Exists(argv[1])) {
      if (!::GenerateConsoleCtrlEvent(event, 0))
        std::fprintf(stderr, "console_event: the event was not sent (error %lu)\n", ::GetLastError());
      ++sent;
    }
  }
  DWORD code = 1;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hProcess);
  return static_cast<int>(code);
}
