#pragma once
// Test support: a simulated board on a pty, an in-memory line or a TCP
// listener, and bmsctl run as a process.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/link_settings.h"
#include "sim/memory_simulator.h"
#ifndef _WIN32
#include "sim/pty_simulator.h"
#include "sim/tcp_simulator.h"
#endif

namespace mt::test {

// The board a test starts by default: on a pseudo-terminal on Linux; on
// Windows (no pseudo-terminals; sim_fixture_win32.cpp) on an in-memory line.
#ifdef _WIN32
using DefaultBoard = sim::MemorySimulator;
#else
using DefaultBoard = sim::PtySimulator;
#endif

// Starts a simulated board with `options`; the test fails if it cannot.
std::unique_ptr<DefaultBoard> StartBoard(const sim::SimOptions& options = {});

// The kinds of line a board can be put on.
enum class Line { kPty, kMemory, kTcp };
const char* LineName(Line line);
// Starts a simulated board on that kind of line (an in-memory line gets a
// name of its own, so boards of several tests never meet). On Windows only
// the in-memory line.
std::unique_ptr<sim::Simulator> StartBoardOn(Line line, const sim::SimOptions& options = {});

// Link settings pointing at the board's port.
LinkSettings LinkTo(const sim::Simulator& board, uint32_t baud = 9600);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Environment variables set for the child (name, value).
using Environment = std::vector<std::pair<std::string, std::string>>;
// Called about every 100 ms while the child runs, with its process id (a
// test sends it a signal from here).
using WhileRunning = std::function<void(int pid)>;

// Runs a program with arguments (no shell), feeding `input` on stdin;
// waits at most `timeoutSeconds`, then kills it (exitCode -1; also -1 when
// a signal ended it).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {},
                         int timeoutSeconds = 120, const Environment& env = {},
                         const WhileRunning& whileRunning = {});
// Runs the built bmsctl with these arguments.
ProcessResult RunBmsctl(const std::vector<std::string>& args, const std::string& input = {},
                        int timeoutSeconds = 120, const Environment& env = {},
                        const WhileRunning& whileRunning = {});

// A fresh empty directory under the test temp dir, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mt::test
