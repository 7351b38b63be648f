/*
 * Starts simulated boards for tests on a pseudo-terminal, an in-memory line or a TCP listener,
 * builds link settings that point at them, and runs child programs with their output captured.
 * RunProcess forks, wires the child's stdin, stdout and stderr to pipes, removes the locale
 * variables and points XDG_CONFIG_HOME at one empty folder shared by every child of this process.
 * It then polls both output pipes until they close or the deadline passes. RunBmsctl only puts the
 * built program's path in front of the arguments. TempDir makes a uniquely named folder with
 * mkdtemp and removes it, with everything in it, when destroyed.
 */
#include "support/sim_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace mt::test {

std::unique_ptr<DefaultBoard> StartBoard(const sim::SimOptions& options) {
  auto board = std::make_unique<sim::PtySimulator>(options);
  std::string error;
  EXPECT_TRUE(board->Start(&error)) << error;
  return board;
}

const char* LineName(Line line) {
  switch (line) {
    case Line::kPty: return "Pty";
    case Line::kMemory: return "InMemory";
    case Line::kTcp: return "Tcp";
  }
  return "?";
}

std::unique_ptr<sim::Simulator> StartBoardOn(Line line, const sim::SimOptions& options) {
  // Counts in-memory lines over the whole test process, so the boards started here are named
  // test-1, test-2 and so on and never share a line.
  static int memoryLines = 0;
  std::unique_ptr<sim::Simulator> board;
  switch (line) {
    case Line::kPty: board = std::make_unique<sim::PtySimulator>(options); break;
    case Line::kMemory:
      board = std::make_unique<sim::MemorySimulator>(options, "test-" + std::to_string(++memoryLines));
      break;
    case Line::kTcp: board = std::make_unique<sim::TcpSimulator>(options); break;
  }
  std::string error;
  // A failed start only marks the test failed; the board is still returned and the caller goes on
  // with it.
  EXPECT_TRUE(board->Start(&error)) << error;
  return board;
}

LinkSettings LinkTo(const sim::Simulator& board, uint32_t baud) {
  LinkSettings link;
  link.portIndex = 0;
  link.portName = board.PortText();
  link.baudRate = baud;
  return link;
}

// An empty settings folder for the children of this test process: what a
// program under test reads from Comfig.ini (its port, its language) is what
// the test put there, never the settings of whoever runs the tests.
const std::string& ChildConfigHome() {
  // Created on the first call and removed when the test process exits; every child run by
  // RunProcess gets this same folder.
  static const TempDir dir;
  return dir.Path();
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input, int timeoutSeconds,
                         const Environment& env, const WhileRunning& whileRunning) {
  // Taken before fork, so the folder is created in the parent and the child only uses the copied
  // string.
  const std::string configHome = ChildConfigHome();
  ProcessResult result;
  int in[2], out[2], err[2];
  // The pipes are close-on-exec, and dup2 clears that flag on the copies at 0, 1 and 2, so the
  // program keeps only its standard streams. If a pipe cannot be made, the result has exitCode -1
  // and no output.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // No locale and no settings of the caller's: English messages, no stored
    // port, unless the test says otherwise.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(name);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv returns, and the caller then sees exit code 127.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // All input is written before any output is read, and stdin is then closed so the child reads
  // end of file.
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (whileRunning) whileRunning(static_cast<int>(pid));
    // The 100 ms poll limit means whileRunning and the deadline are checked about ten times a
    // second, even while the child prints nothing.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        // A read of 0 (end of file) or an error closes that pipe. Its fd is set to -1 so poll
        // skips it from then on.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // A pipe still open here means the deadline passed: the child is killed and reaped, and exitCode
  // stays -1 while the output read so far is kept.
  if (open > 0) {
    kill(pid, SIGKILL);
    for (auto& f : fds)
      if (f.fd >= 0) close(f.fd);
    waitpid(pid, &status, 0);
    return result;
  }
  waitpid(pid, &status, 0);
  // A child ended by a signal also reports -1, the same as one that timed out.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProcessResult RunBmsctl(const std::vector<std::string>& args, const std::string& input, int timeoutSeconds,
                        const Environment& env, const WhileRunning& whileRunning) {
  std::vector<std::string> argv = {MT_BMSCTL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, input, timeoutSeconds, env, whileRunning);
}

TempDir::TempDir() {
  // mkdtemp replaces the six X's in the buffer itself, so the pattern must be a mutable string. On
  // failure path_ stays empty and the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "mt-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace mt::test
