#pragma once
// bmsctl's exit codes: one table for every command, shown at the end of
// `bmsctl --help` and in the README (a test keeps the two equal).
#include <span>
#include <string>

namespace mt::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;       // the port or the board
inline constexpr int kExitBadInput = 2;     // nothing was sent
inline constexpr int kExitDifferences = 3;  // board and file differ, or fields did not take
inline constexpr int kExitCancelled = 4;    // stopped by a signal at a safe point

struct ExitCodeEntry {
  int code;
  const char* meaning;
};
std::span<const ExitCodeEntry> ExitCodes();

// The table as the help shows it, a line per code, with its heading.
std::string ExitCodeTable();

}  // namespace mt::cli
