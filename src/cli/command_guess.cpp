/*
 * Finds the first command-line word that should name a subcommand but names none, and the nearest
 * real name to suggest. FindUnknownCommand walks the arguments through the CLI11 command tree. It
 * uses FindOption to skip options and their values, Commands to list the typeable subcommands of
 * each level, and TakesPositionals to leave alone words that a level accepts as arguments. On a
 * miss, NearestName ranks that level's names with EditDistance and keeps the best only within a
 * length-based limit.
 */
#include "cli/command_guess.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace mt::cli {
namespace {

// Levenshtein distance kept in one row: row[j] is the distance from the first i letters of a to
// the first j letters of b, and diagonal holds the previous row's row[j-1] before it is
// overwritten. For example, "stauts" against "status" gives 2.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option `name` of this level or of a level above (options fall through).
const CLI::Option* FindOption(const std::vector<CLI::App*>& chain, const std::string& name) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const CLI::Option* o = (*it)->get_option_no_throw(name)) return o;
  }
  return nullptr;
}

// Subcommands with an empty name are left out, so only words a user can type are matched and
// suggested.
std::vector<CLI::App*> Commands(CLI::App& level) {
  return level.get_subcommands([](const CLI::App* a) { return !a->get_name().empty(); });
}

// True when the level has a positional argument, so an unmatched word there may be that argument
// rather than a slip.
bool TakesPositionals(CLI::App& level) {
  return !level.get_options([](const CLI::Option* o) { return o->get_positional() && o->nonpositional() == false; })
              .empty();
}

}  // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = std::string::npos;
  for (const auto& c : candidates) {
    const size_t d = EditDistance(word, c);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  // The allowed distance is 1 below 4 letters and 2 from 4 letters, or a third of the length once
  // that is larger: "paramters" (9 letters) allows 3. With no candidates, bestDistance stays npos
  // and the result is empty.
  const size_t limit = std::max<size_t>(word.size() >= 4 ? 2 : 1, word.size() / 3);
  return bestDistance <= limit ? best : std::string();
}

std::optional<UnknownCommand> FindUnknownCommand(CLI::App& app, const std::vector<std::string>& args) {
  std::vector<CLI::App*> chain = {&app};
  std::string path = app.get_name();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.size() > 1 && arg[0] == '-') {
      // In --opt=value the value is part of the word, so no following word is skipped.
      if (arg.find('=') != std::string::npos) continue;
      const CLI::Option* o = FindOption(chain, arg);
      // An option needing a value takes the next word with it; an unknown option is skipped alone.
      if (o && o->get_items_expected_min() > 0) ++i;  // its value
      continue;
    }
    CLI::App& level = *chain.back();
    const auto commands = Commands(level);
    if (commands.empty()) break;  // a leaf: the word is its argument
    const auto named = std::find_if(commands.begin(), commands.end(), [&](CLI::App* c) { return c->check_name(arg); });
    if (named != commands.end()) {
      chain.push_back(*named);
      path += " " + (*named)->get_name();
      continue;
    }
    // A level that accepts positionals may take this word as an argument, so nothing is reported.
    if (TakesPositionals(level)) break;
    std::vector<std::string> names;
    for (const CLI::App* c : commands) names.push_back(c->get_name());
    return UnknownCommand{arg, NearestName(arg, names), path + " --help"};
  }
  return std::nullopt;
}

}  // namespace mt::cli
