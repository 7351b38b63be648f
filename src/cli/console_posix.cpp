#include "cli/console.h"

namespace mt::cli {

// Linux: the terminal takes UTF-8 and the arguments are already UTF-8.
std::vector<std::string> PrepareConsole(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace mt::cli
