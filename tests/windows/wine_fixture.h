#pragma once
// bmsctl.exe under wine against the simulated board on Linux: the board on
// a pseudo-terminal, socat joining it to a second pseudo-terminal pair
// whose end the wine prefix maps as a COM port (tests/windows/run-wine-tests
// prepares the prefix and says where, through the environment):
//
//   MT_WINE            the wine loader (wine64)
//   MT_WINEPREFIX      the throw-away prefix, its wineserver kept running
//   MT_WINDOWS_BUILD   the Windows build folder (bmsctl.exe, tests/*.exe)
//   MT_WINE_COM        the COM port the prefix knows (COM12)
//   MT_WINE_COM_LINK   the Linux path that COM port maps to
//   MT_WINE_EXCLUSIVE  1 when the prefix's server cannot open a line that
//                      another program holds exclusively (it runs without
//                      root's right to override that)
//
// Without them the wine tests skip.
#include <optional>
#include <string>
#include <vector>

#include "support/sim_fixture.h"

namespace mt::test {

struct WineSetup {
  std::string wine;
  std::string prefix;
  std::string build;
  std::string com;
  std::string comLink;
  bool exclusive = false;

  std::string Bmsctl() const { return build + "/bmsctl.exe"; }
  std::string Helper(const char* name) const { return build + "/tests/" + name + ".exe"; }
};

// The setup the environment names, or nothing (the tests then skip).
std::optional<WineSetup> WineFromEnvironment();

// A Linux path as a Windows program under wine names it (Z:\tmp\...).
std::string WinePath(const std::string& linuxPath);

// Runs a Windows program under wine in the prefix, with UTF-8 arguments,
// and gives its output with Windows line ends made Linux ones.
ProcessResult RunWine(const WineSetup& wine, const std::string& program, const std::vector<std::string>& args,
                      int timeoutSeconds = 120, const WhileRunning& whileRunning = {});

// socat between the board's pseudo-terminal and the path the prefix's COM
// port maps to, for as long as the object lives (stopped by its process id).
class ComBridge {
 public:
  ComBridge(const std::string& boardPort, const std::string& comLink);
  ~ComBridge();
  ComBridge(const ComBridge&) = delete;
  ComBridge& operator=(const ComBridge&) = delete;
  bool Ready() const { return ready_; }

 private:
  int pid_ = -1;
  bool ready_ = false;
  std::string link_;
};

}  // namespace mt::test
