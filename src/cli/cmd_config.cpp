// bmsctl config: where the settings file shared with the desktop app lives,
// and what it holds.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_context.h"
#include "core/comm/link_settings.h"
#include "core/files/native_path.h"

namespace mt::cli {

// Registers the "config" subcommand. Its callback finds the settings path, reads the raw bytes
// when it is a regular file, then prints a JSON object or the text form. ctx is captured by
// reference, so it must outlive the parse that runs the callback.
void RegisterConfigCommands(CLI::App& app, CliContext& ctx) {
  auto* cmd = app.add_subcommand("config", "show where Comfig.ini (shared with the desktop app) lives and what it holds");
  cmd->callback([&ctx] {
    const std::string path = SettingsFilePath();
    std::error_code ec;
    // The error_code overload keeps a lookup failure from throwing; such a path is treated as no
    // file, and the text form then lists the keys instead of contents.
    const bool exists = std::filesystem::is_regular_file(NativePath(path), ec);
    std::string contents;
    if (exists) {
      std::ifstream in(NativePath(path), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      contents = text.str();
    }
    if (ctx.json) {
      // The parsed values come from the same path as the raw contents, so both fields describe one
      // file.
      const LinkSettings s = LoadLinkSettings(path);
      nlohmann::ordered_json out = {{"path", path},
                                    {"exists", exists},
                                    {"port", s.portName},
                                    {"baudRate", s.baudRate},
                                    {"stopBitIndex", s.stopBitIndex},
                                    {"language", s.language},
                                    {"contents", contents}};
      // The replace handler substitutes invalid UTF-8 in the file's bytes instead of letting dump
      // throw on them.
      std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      return;
    }
    std::printf("%s\n", ctx.Text("cli.config_path", {{"path", path}}).c_str());
    if (!exists) {
      // What would be used: the keys with their values, as the file would hold them.
      std::printf("%s\n[%s]\n", ctx.Text("cli.config_defaults").c_str(), kSettingsSection);
      for (const auto& [key, value] : LinkSettingsKeys(LoadLinkSettings(path)))
        std::printf("%s=%s\n", key.c_str(), value.c_str());
      return;
    }
    std::printf("%s", contents.c_str());
    // Adds a line end only when the file lacks a final one; an empty file prints nothing after the
    // path line.
    if (!contents.empty() && contents.back() != '\n') std::printf("\n");
  });
}

}  // namespace mt::cli
