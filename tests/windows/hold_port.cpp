// hold_port.exe COMn MS READY: a Windows program that holds a COM port the
// way any other program would (opened for reading and writing, shared with
// nobody), says so by creating the file READY, and lets it go after MS
// milliseconds. The wine tests use it as "another program holds the port".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: hold_port COMn MS READY\n");
    return 2;
  }
  const std::wstring device = std::wstring(L"\\\\.\\") + argv[1];
  const HANDLE port = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_port: cannot open %ls (error %lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  const HANDLE ready = ::CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  ::CloseHandle(port);
  return 0;
}
