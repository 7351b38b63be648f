// bmsctl's one exit-code table, and stopping a job by a signal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/sim_fixture.h"

namespace mt {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "Exit codes:" block up to its first empty line (or the end).
std::string ExitCodeBlock(const std::string& text) {
  const size_t start = text.find("Exit codes:\n");
  if (start == std::string::npos) return {};
  size_t end = text.find("\n\n", start);
  if (end == std::string::npos) end = text.size();
  std::string block = text.substr(start, end - start);
  if (const size_t fence = block.find("\n```"); fence != std::string::npos) block.resize(fence);
  while (!block.empty() && block.back() == '\n') block.pop_back();
  return block;
}

TEST(BmsctlExitCodes, TheReadmeShowsTheTableOfTheHelp) {
  const auto help = test::RunBmsctl({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::string fromHelp = ExitCodeBlock(help.out);
  ASSERT_FALSE(fromHelp.empty()) << help.out;
  EXPECT_EQ(ExitCodeBlock(ReadText(MT_README_PATH)), fromHelp);
}

TEST(BmsctlExitCodes, ACommandLineThatDoesNotParseIsBadInput) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"statsu"}, {"--address", "99", "status"}, {"params", "write"}, {"flash", "--chip", "9", "x.hex"}}) {
    EXPECT_EQ(test::RunBmsctl(args).exitCode, 2) << args.front();
  }
}

}  // namespace
}  // namespace mt
