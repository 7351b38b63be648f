// The manual pages keep up with the programs: every bmsctl command and
// subcommand, every global option of bmsctl, every bmssim option and every
// option of the app's usage is named in its page; and --version of bmsctl
// and bmssim names the version and the same commit.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/text/catalogue.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// The page's text with roff's escaped hyphens and non-breaking spaces made plain.
std::string ManualText(const std::string& page) {
  std::ifstream in(std::string(MT_MANUALS_DIR) + "/" + page);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  for (const char* escape : {"\\-", "\\~"}) {
    for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at))
      text.replace(at, 2, escape[1] == '-' ? "-" : " ");
  }
  return text;
}

bool Names(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("(^|[^-a-z])" + word + "($|[^-a-z])"));
}

// The lines of a help section ("Subcommands:", "Options:"): their first words.
std::vector<std::string> Section(const std::string& help, const std::string& heading) {
  std::vector<std::string> words;
  std::istringstream in(help);
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    if (line == heading) on = true;
    else if (on && (line.empty() || line[0] != ' ')) on = false;
    else if (on && line.size() > 2 && line[2] != ' ') words.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return words;
}

// "-o,--output" -> "--output"; "-h,--help" -> "--help".
std::string LongName(const std::string& names) { return names.substr(names.rfind(',') + 1); }

TEST(Manuals, BmsctlNamesEveryCommandAndGlobalOption) {
  const std::string manual = ManualText("bmsctl.1");
  ASSERT_FALSE(manual.empty());
  const auto top = test::RunBmsctl({"--help"});
  ASSERT_EQ(top.exitCode, 0);
  const auto commands = Section(top.out, "Subcommands:");
  ASSERT_GT(commands.size(), 10u);
  for (const std::string& command : commands) {
    EXPECT_TRUE(Names(manual, command)) << command;
    const auto help = test::RunBmsctl({command, "--help"});
    for (const std::string& sub : Section(help.out, "Subcommands:"))
      EXPECT_TRUE(Names(manual, sub)) << command << " " << sub;
  }
  for (const std::string& option : Section(top.out, "Options:")) EXPECT_TRUE(Names(manual, LongName(option))) << option;
}

TEST(Manuals, BmssimNamesEveryOption) {
  const std::string manual = ManualText("bmssim.1");
  const auto help = test::RunProcess({MT_BMSSIM_PATH, "--help"});
  ASSERT_EQ(help.exitCode, 0);
  const auto options = Section(help.out, "Options:");
  ASSERT_GT(options.size(), 20u);
  for (const std::string& option : options) EXPECT_TRUE(Names(manual, LongName(option))) << option;
}

TEST(Manuals, TheAppsNamesEveryOptionOfItsUsage) {
  const std::string manual = ManualText("morvanetools.1");
  const std::string usage(Tr("app.usage", kLangEnglish));
  const std::regex option("--[a-z-]+");
  int count = 0;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it, ++count)
    EXPECT_TRUE(Names(manual, it->str())) << it->str();
  EXPECT_GE(count, 5);
}

TEST(Versions, BmsctlAndBmssimNameTheVersionAndTheCommit) {
  // "bmsctl 2.7 (commit 1a2b3c4 of 2026-12-13)"; "unknown" outside git.
  const std::regex line("(bmsctl|bmssim) [0-9]+\\.[0-9]+ \\(commit ([0-9a-f]{7,}|unknown)( of [0-9]{4}-[0-9]{2}-[0-9]{2})?\\)\n");
  const auto ctl = test::RunBmsctl({"--version"});
  EXPECT_EQ(ctl.exitCode, 0);
  EXPECT_TRUE(std::regex_match(ctl.out, line)) << ctl.out;
  const auto sim = test::RunProcess({MT_BMSSIM_PATH, "--version"});
  EXPECT_EQ(sim.exitCode, 0);
  EXPECT_TRUE(std::regex_match(sim.out, line)) << sim.out;
  EXPECT_EQ(ctl.out.substr(6), sim.out.substr(6));  // the same build
}

}  // namespace
}  // namespace mt
