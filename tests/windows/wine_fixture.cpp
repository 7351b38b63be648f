/*
 * Reads the wine test setup from environment variables, runs a program under wine with a fixed
 * environment, and joins a board's pseudo-terminal to the prefix's COM link through a socat child
 * process. WineFromEnvironment returns nothing unless all five required variables are set, and the
 * tests use that to skip. RunWine builds the command line and environment, then strips carriage
 * returns from what the program printed. A ComBridge owns its socat process from construction
 * until destruction, which kills it and removes the link.
 */
#include "windows/wine_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace mt::test {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

}  // namespace

std::optional<WineSetup> WineFromEnvironment() {
  WineSetup wine{Variable("MT_WINE"), Variable("MT_WINEPREFIX"), Variable("MT_WINDOWS_BUILD"), Variable("MT_WINE_COM"),
                 Variable("MT_WINE_COM_LINK")};
  // Any one empty variable means no setup; MT_WINE_EXCLUSIVE counts as set only when it is exactly
  // "1".
  if (wine.wine.empty() || wine.prefix.empty() || wine.build.empty() || wine.com.empty() || wine.comLink.empty())
    return std::nullopt;
  wine.exclusive = Variable("MT_WINE_EXCLUSIVE") == "1";
  return wine;
}

// Maps an absolute Linux path onto wine's Z: drive, for example "/tmp/d/a.fig" becomes
// "Z:\tmp\d\a.fig".
std::string WinePath(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

ProcessResult RunWine(const WineSetup& wine, const std::string& program, const std::vector<std::string>& args,
                      int timeoutSeconds, const WhileRunning& whileRunning) {
  std::vector<std::string> argv = {wine.wine, program};
  argv.insert(argv.end(), args.begin(), args.end());
  // A UTF-8 locale, so that wine hands non-ASCII arguments on whole.
  const Environment env = {{"WINEPREFIX", wine.prefix}, {"WINEDEBUG", "-all"}, {"LC_ALL", "C.UTF-8"}};
  ProcessResult r = RunProcess(argv, {}, timeoutSeconds, env, whileRunning);
  // Windows programs end lines with CR LF, so removing every '\r' lets this output compare equal
  // to the Linux bmsctl's.
  r.out = WithoutCarriageReturns(std::move(r.out));
  r.err = WithoutCarriageReturns(std::move(r.err));
  return r;
}

ComBridge::ComBridge(const std::string& boardPort, const std::string& comLink) : link_(comLink) {
  std::error_code ec;
  // A stale link is removed first, so the existence check below can only succeed once socat has
  // made a new one.
  std::filesystem::remove(link_, ec);
  const std::string mapped = "PTY,link=" + link_ + ",rawer,echo=0";
  const std::string board = "FILE:" + boardPort + ",rawer,echo=0";
  // The child replaces itself with socat; if exec fails, _exit(127) ends it without running the
  // parent's exit handlers.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::execlp("socat", "socat", mapped.c_str(), board.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Ready when socat has made the link.
  for (int i = 0; i < 250 && pid_ > 0 && !ready_; ++i) {
    // Polls up to 250 times at 20 ms, about five seconds; if fork failed, pid_ is negative and
    // ready_ stays false.
    ready_ = std::filesystem::exists(link_, ec);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The socat child is terminated and reaped, so it leaves no zombie, before the link path is
// removed.
ComBridge::~ComBridge() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  std::filesystem::remove(link_, ec);
}

}  // namespace mt::test
