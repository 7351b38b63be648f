/*
 * Finds and runs the chart program on POSIX systems. FindChartProgram looks in the folder of the
 * running executable, first for the program under its build-time name and then at the
 * install-relative path, and accepts only a regular file this process may execute. RunProgram
 * starts it with posix_spawn, passing the environment and standard streams on, and blocks in
 * waitpid. If the run's cancel token fires during that wait, it sends SIGTERM once. Its ProgramEnd
 * tells apart a program that never started, one that exited with a code and one ended by a signal.
 */
#include "cli/chart_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/files/this_program.h"

extern char** environ;

namespace mt::cli {
namespace {

namespace fs = std::filesystem;

bool IsProgram(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

ChartProgramTexts ChartProgramMessages() { return {"cli.plot.no_chart_program", "cli.plot.program_failed"}; }

std::optional<std::string> FindChartProgram() {
  // The folder bmsctl runs from, symbolic links resolved.
  const fs::path self = ThisProgramPath();
  if (self.empty()) return std::nullopt;
  const fs::path folder = self.parent_path();
  for (const fs::path& candidate : {folder / MT_CHART_PROGRAM, (folder / MT_BIN_TO_CHART_PROGRAM).lexically_normal()}) {
    if (IsProgram(candidate)) return candidate.string();
  }
  return std::nullopt;
}

ProgramEnd RunProgram(const std::string& path, const std::vector<std::string>& args, const CancelToken* cancel) {
  ProgramEnd end;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return end;
  end.started = true;
  bool stopAsked = false;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, 0);
    if (done == child) break;
    // The cancel handler is installed without SA_RESTART, so a signal to bmsctl makes waitpid
    // return -1 with EINTR. That is when the token is checked before waiting again; any other
    // error means there is no child to wait for.
    if (done < 0 && errno != EINTR) return end;  // nothing left to wait for
    // A signal reached bmsctl, and maybe not the program (kill, systemctl).
    if (!stopAsked && IsCancelled(cancel)) {
      ::kill(child, SIGTERM);
      stopAsked = true;
    }
  }
  // A program ended by the SIGTERM sent above takes the WIFSIGNALED branch: exited stays false and
  // signal holds the signal number.
  if (WIFEXITED(status)) {
    end.exited = true;
    end.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace mt::cli
