// Every message bmsctl prints comes from the catalogue: each key its
// sources name exists in the three languages (the English without Chinese
// characters), and no command prints a message of its own text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/text/catalogue.h"

namespace mt {
namespace {

struct Source {
  std::string name;
  std::string text;
};

std::vector<Source> CliSources() {
  std::vector<Source> sources;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MT_SOURCE_DIR) / "src/cli")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    std::ifstream in(entry.path());
    // Every line but the includes: a header's file name is no catalogue key.
    std::string text, line;
    while (std::getline(in, line)) {
      if (line.rfind("#include", 0) != 0) text += line + "\n";
    }
    sources.push_back({entry.path().filename().string(), text});
  }
  return sources;
}

// Han characters, CJK punctuation and full-width forms, as UTF-8 lead bytes
// of U+2E80 and above: E2 BA 80 onward.
bool HoldsCjk(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 >= 0xE3 && b0 <= 0xEF) return true;
    if (b0 == 0xE2 && b1 >= 0xBA) return true;
  }
  return false;
}

TEST(CliMessages, EveryKeyTheCommandsNameIsInTheCatalogue) {
  const auto sources = CliSources();
  ASSERT_FALSE(sources.empty()) << "no bmsctl sources under " << MT_SOURCE_DIR;
  // Catalogue keys are dotted lower-case names ("cli.hex.result").
  const std::regex key(R"re("([a-z][a-z0-9_]*(\.[a-z0-9_]+)+)")re");
  int keys = 0;
  for (const Source& source : sources) {
    for (auto it = std::sregex_iterator(source.text.begin(), source.text.end(), key); it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[1];
      ++keys;
      const TextTriple* t = FindText(name);
      ASSERT_NE(t, nullptr) << source.name << " names \"" << name << "\", which is not in the catalogue";
      for (const char* text : {t->zhCN, t->zhTW, t->en}) {
        EXPECT_TRUE(text != nullptr && *text != '\0') << name << " lacks a language";
      }
      EXPECT_FALSE(HoldsCjk(t->en)) << name << ": the English text holds Chinese: " << t->en;
    }
  }
  EXPECT_GT(keys, 50) << "the scan found too few keys to be reading the sources";
}

// An error or a note on stderr is a catalogue text, never a literal: a
// literal is English in every language.
TEST(CliMessages, NoCommandPrintsALiteralMessage) {
  const std::regex printed(R"re((PrintError\(|fprintf\(stderr,\s*)"((\\.|[^"\\])*)")re");
  const std::regex conversion(R"(%[-+ #0-9.]*[a-zA-Z]+)");
  const std::regex word("[A-Za-z]{2,}");
  for (const Source& source : CliSources()) {
    for (auto it = std::sregex_iterator(source.text.begin(), source.text.end(), printed); it != std::sregex_iterator();
         ++it) {
      const std::string literal = (*it)[2];
      // The program's name before a message is no text of its own.
      const std::string words = std::regex_replace(std::regex_replace(literal, conversion, ""), std::regex("bmsctl"), "");
      EXPECT_FALSE(std::regex_search(words, word)) << source.name << " prints the literal \"" << literal << '"';
    }
  }
}

}  // namespace
}  // namespace mt
