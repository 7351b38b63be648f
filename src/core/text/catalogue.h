#pragma once
// The language catalogue: every language-dependent text of the tool, keyed
// by name. Each subsystem keeps its table in its own file here
// (texts_<subsystem>.cpp); this lookup searches them all.
#include <span>
#include <string>
#include <string_view>

#include "core/text/text_triple.h"

namespace mt {

// The text for `key` in language `lang`; the key itself when unknown, so a
// missing entry shows up on screen instead of crashing.
std::string_view Tr(std::string_view key, Language lang);
// The whole triple, or nullptr.
const TextTriple* FindText(std::string_view key);

// The subsystem tables (each defined in its texts_*.cpp).
std::span<const TextTriple> CommTexts();
std::span<const TextTriple> MonitoringTexts();
std::span<const TextTriple> ParameterTexts();
std::span<const TextTriple> MaintenanceTexts();
std::span<const TextTriple> FirmwareTexts();
std::span<const TextTriple> ShellTexts();
std::span<const TextTriple> AppPageTexts();  // texts_app_pages.cpp: the live pages
std::span<const TextTriple> CliTexts();      // texts_cli.cpp: bmsctl's own messages
std::span<const TextTriple> CliInputTexts(); // texts_cli_input.cpp: bmsctl on what was typed, prompts, summaries
std::span<const TextTriple> TrendTexts();    // texts_trends.cpp: the trend charts and plots of saved logs
std::span<const TextTriple> FormatTexts();   // texts_format.cpp: headings with units, status-line job texts

}  // namespace mt
