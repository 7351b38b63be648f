#pragma once
// bmsctl on a bank of packs: `bank scan`, and the --addresses forms of
// status and of params read, diff and write.
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace mt::cli {

// Parses --addresses; false with the message printed (exit 2).
bool BankAddresses(CliContext& ctx, const std::string& text, std::vector<int>& addresses);

void RunBankStatus(CliContext& ctx, const std::vector<int>& addresses);
void RunBankParamsRead(CliContext& ctx, const std::vector<int>& addresses, const std::string& outDir);
void RunBankParamsDiff(CliContext& ctx, const std::vector<int>& addresses, const std::string& file, bool withPackOwn);
void RunBankParamsWrite(CliContext& ctx, const std::vector<int>& addresses, const std::string& file,
                        const std::vector<std::string>& onlyKeys);

}  // namespace mt::cli
