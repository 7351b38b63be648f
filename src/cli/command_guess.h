#pragma once
// A mistyped command: finds the word on the command line that should name a
// (sub)command and does not, and the nearest command name to suggest.
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace mt::cli {

struct UnknownCommand {
  std::string word;        // what the user typed
  std::string suggestion;  // the nearest command name, or empty
  std::string helpCommand; // e.g. "bmsctl params --help"
};

// Walks the arguments as the parser will: options (and the values of those
// that take one) are skipped, known commands are entered. Returns the first
// word at a level that takes a command but no positional argument.
std::optional<UnknownCommand> FindUnknownCommand(CLI::App& app, const std::vector<std::string>& args);

// The candidate closest to `word` by edit distance, when it is close enough
// to be a slip (at most a third of the word, and at least 1, 2 for longer words).
std::string NearestName(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace mt::cli
