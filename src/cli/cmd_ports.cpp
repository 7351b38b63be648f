// bmsctl ports: the serial ports this machine has, which open, why the
// others do not, and the group that serial ports belong to with this user's
// standing in it.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/cli_context.h"
#include "core/comm/port_scan.h"

namespace mt::cli {

void RegisterPortCommands(CLI::App& app, CliContext& ctx) {
  auto* cmd = app.add_subcommand("ports", "list the serial ports and whether they can be opened");
  cmd->callback([&ctx] {
    const auto ports = ScanPorts();
    if (ctx.json) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& p : ports) {
        list.push_back({{"path", p.path},
                        {"stableName", p.stableName},
                        {"description", p.description},
                        {"openable", p.openable},
                        {"problem", p.openable ? "" : PortProblemText(p, ctx.lang)}});
      }
      std::printf("%s\n", list.dump(2).c_str());
      return;
    }
    if (ports.empty()) std::printf("%s\n", ctx.Text("cli.ports.none").c_str());
    for (const auto& p : ports) {
      std::printf("%-16s %s", p.path.c_str(), p.openable ? "ok" : "--");
      if (!p.stableName.empty()) std::printf("  %s", p.stableName.c_str());
      if (!p.description.empty()) std::printf("  (%s)", p.description.c_str());
      if (!p.openable) std::printf("  %s", PortProblemText(p, ctx.lang).c_str());
      std::printf("\n");
    }
    // Whether this user may open serial ports at all: the usual cause of a
    // first run that finds ports but opens none.
    if (const std::string advice = PortAccessAdvice(ports, ctx.lang); !advice.empty()) {
      std::printf("%s\n", advice.c_str());
    }
  });
}

}  // namespace mt::cli
