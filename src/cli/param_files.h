#pragma once
// Loading a .fig file for a command, as every params command does it: the
// file read with its problems named, the loaded-completely rule, and the
// page's rules before anything is sent.
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_page.h"

namespace mt::cli {

// Loads a .fig into `set`; warns about keys that did not load. False with
// the message printed (exit 2).
bool LoadFile(CliContext& ctx, const std::string& path, ParameterSet& set, FileReport* reportOut = nullptr);
// False with the keys named when the file lacks a key (or could not use
// one) that `given` does not supply (exit 2).
bool RefuseIncomplete(CliContext& ctx, const std::string& path, const FileReport& report,
                      const std::vector<std::string>& given);
// Shows a set through the page and collects it back with the page's rules
// (false with the rule's message, exit 2).
bool Validate(CliContext& ctx, ParameterPage& page, ParameterSet& collected);

}  // namespace mt::cli
