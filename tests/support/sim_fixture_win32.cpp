// Test support on Windows: boards on in-memory lines (there are no
// pseudo-terminals), programs run with CreateProcessW, temporary folders
// under %TEMP%.
#include "support/sim_fixture.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "core/files/native_path.h"

namespace mt::test {
namespace {

namespace fs = std::filesystem;

// Names each board's in-memory line test-1, test-2 and so on, counted over the test process. A
// failed start fails the test, but the board is still returned.
std::unique_ptr<sim::MemorySimulator> StartMemoryBoard(const sim::SimOptions& options) {
  static int memoryLines = 0;
  auto board = std::make_unique<sim::MemorySimulator>(options, "test-" + std::to_string(++memoryLines));
  std::string error;
  EXPECT_TRUE(board->Start(&error)) << error;
  return board;
}


// The child's environment: this one's, less the locale, with `set` on top.
std::wstring EnvironmentBlock(const std::map<std::wstring, std::wstring>& set) {
  // A std::map keeps each name once, so an entry from `set` replaces the inherited one, and the
  // block comes out in the map's sorted order.
  std::map<std::wstring, std::wstring> vars;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
      const std::wstring text(entry);
      // The search for '=' starts at index 1 because some Windows entries have names that begin
      // with '='. Starting at 1 keeps that leading '=' as part of the name.
      const size_t eq = text.find(L'=', 1);
      if (eq != std::wstring::npos) vars[text.substr(0, eq)] = text.substr(eq + 1);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const wchar_t* name : {L"LC_ALL", L"LC_MESSAGES", L"LANG", L"LANGUAGE"}) vars.erase(name);
  for (const auto& [name, value] : set) vars[name] = value;
  std::wstring out;
  // Each entry ends in a NUL, and one more NUL after the last entry ends the block. This is the
  // layout CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
  for (const auto& [name, value] : vars) out += name + L"=" + value + L'\0';
  out += L'\0';
  return out;
}

// Reads a pipe to its end on a thread of its own.
std::thread Drain(HANDLE pipe, std::string& into) {
  // The thread owns the pipe handle and closes it when ReadFile fails or returns nothing, which
  // happens once every write end is closed. `into` must outlive the thread, so the caller joins it
  // before reading the result.
  return std::thread([pipe, &into] {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
    ::CloseHandle(pipe);
  });
}

}  // namespace

std::unique_ptr<DefaultBoard> StartBoard(const sim::SimOptions& options) { return StartMemoryBoard(options); }

const char* LineName(Line line) {
  switch (line) {
    case Line::kPty: return "Pty";
    case Line::kMemory: return "InMemory";
    case Line::kTcp: return "Tcp";
  }
  return "?";
}

std::unique_ptr<sim::Simulator> StartBoardOn(Line line, const sim::SimOptions& options) {
  // Any other kind of line only fails the test; the board is still started on an in-memory line.
  EXPECT_EQ(line, Line::kMemory) << "the test support on Windows puts boards on in-memory lines only";
  return StartMemoryBoard(options);
}

LinkSettings LinkTo(const sim::Simulator& board, uint32_t baud) {
  LinkSettings link;
  link.portIndex = 0;
  link.portName = board.PortText();
  link.baudRate = baud;
  return link;
}

// An empty settings folder for the children of this test process (their
// %APPDATA%): what a program under test reads from Comfig.ini is what the
// test put there.
const std::string& ChildConfigHome() {
  // One folder per test process, created on the first call and given to every child as its
  // %APPDATA%.
  static const TempDir dir;
  return dir.Path();
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input, int timeoutSeconds,
                         const Environment& env, const WhileRunning& whileRunning) {
  ProcessResult result;
  // APPDATA is set first, so an APPDATA entry in the test's own env replaces it.
  std::map<std::wstring, std::wstring> set{{L"APPDATA", WideFromUtf8(ChildConfigHome())}};
  for (const auto& [name, value] : env) set[WideFromUtf8(name)] = WideFromUtf8(value);
  std::wstring environment = EnvironmentBlock(set);
  std::wstring commandLine;
  // CreateProcessW takes one command line and not an argv, so each argument is quoted and the
  // arguments are joined with spaces.
  for (const auto& arg : argv) commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(WideFromUtf8(arg));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&inRead, &inWrite, &inherit, 0)) return result;
  ::CreatePipe(&outRead, &outWrite, &inherit, 0);
  ::CreatePipe(&errRead, &errWrite, &inherit, 0);
  // The parent's three ends are made non-inheritable, so the child never holds a write end of its
  // own output pipes. Without this, the drain threads would never see end of file.
  for (HANDLE ours : {inWrite, outRead, errRead}) ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION child{};
  const bool started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        environment.data(), nullptr, &startup, &child);
  // The child's ends are closed in the parent right after the start. While the parent held
  // outWrite or errWrite, ReadFile on the read ends could not reach end of file.
  for (HANDLE theirs : {inRead, outWrite, errWrite}) ::CloseHandle(theirs);
  if (!started) {
    for (HANDLE ours : {inWrite, outRead, errRead}) ::CloseHandle(ours);
    return result;
  }
  ::CloseHandle(child.hThread);
  // Both pipes are drained on their own threads before the input is written. A child that fills
  // stdout or stderr while its stdin is still being fed therefore does not stall.
  std::thread out = Drain(outRead, result.out);
  std::thread err = Drain(errRead, result.err);
  if (!input.empty()) {
    DWORD wrote = 0;
    ::WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &wrote, nullptr);
  }
  ::CloseHandle(inWrite);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool ended = false;
  // whileRunning runs each time the 100 ms wait times out, about ten times a second until the
  // deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    if (whileRunning) whileRunning(static_cast<int>(child.dwProcessId));
    if (::WaitForSingleObject(child.hProcess, 100) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
  }
  // On time-out the child is terminated and waited for, so its pipe ends close and both joins
  // below can return.
  if (!ended) {
    ::TerminateProcess(child.hProcess, 1);
    ::WaitForSingleObject(child.hProcess, INFINITE);
  }
  out.join();
  err.join();
  DWORD code = 0;
  // exitCode is set only when the child ended by itself; a terminated child keeps -1.
  if (ended && ::GetExitCodeProcess(child.hProcess, &code)) result.exitCode = static_cast<int>(code);
  ::CloseHandle(child.hProcess);
  return result;
}

ProcessResult RunBmsctl(const std::vector<std::string>& args, const std::string& input, int timeoutSeconds,
                        const Environment& env, const WhileRunning& whileRunning) {
  std::vector<std::string> argv = {MT_BMSCTL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, input, timeoutSeconds, env, whileRunning);
}

TempDir::TempDir() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  std::random_device random;
  // The folder gets a random name, with up to 100 tries. create_directory returns false for a name
  // that already exists, so a clash just tries another number. If every try fails, path_ stays
  // empty.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = base / ("mt-test-" + std::to_string(random()));
    if (fs::create_directory(candidate, ec)) path_ = Utf8Path(candidate);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors go into ec and are dropped, so a folder that cannot be removed does not throw from the
  // destructor.
  if (!path_.empty()) fs::remove_all(NativePath(path_), ec);
}

}  // namespace mt::test
