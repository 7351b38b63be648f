// The main window's size: the rule that fits a stored or first-run size to
// the screen, and its keys in the one settings file beside the link keys.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/comm/link_settings.h"
#include "core/comm/window_size.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// stored is empty on a first run, and available is empty when the screen is not known.
struct FitCase {
  const char* name;
  WindowSize stored;
  WindowSize available;
  WindowSize minimum;
  WindowSize expected;
};

// The rows follow, per side, min(max(wish, minimum), available), with wish being stored or
// 1320×720. For example, on a 1366×705 screen, max(1320, 900) = 1320 and max(720, 560) = 720, then
// limiting to the screen gives 1320×705. An 800×480 screen gives 800×480, below the minimum.
const FitCase kFitCases[] = {
    {"first run on a large screen opens at the preferred size", {}, {1920, 1040}, {900, 560}, {1320, 720}},
    {"first run on a laptop screen is cut to the available area", {}, {1366, 705}, {900, 560}, {1320, 705}},
    {"first run on the smallest screen fills it", {}, {1024, 600}, {900, 560}, {1024, 600}},
    {"a stored size comes back where it fits", {1500, 900}, {1920, 1040}, {900, 560}, {1500, 900}},
    {"a stored size from a larger screen shrinks to this one", {1900, 1000}, {1024, 570}, {900, 560}, {1024, 570}},
    {"a stored size below the minimum grows to it", {400, 300}, {1920, 1040}, {900, 560}, {900, 560}},
    {"a screen below the minimum still gets the whole window on it", {}, {800, 480}, {900, 560}, {800, 480}},
    {"no screen known keeps the wish", {1500, 900}, {}, {900, 560}, {1500, 900}},
};

class FitWindowSizeTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitWindowSizeTest, OpensOnScreen) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FitWindowSize(c.stored, c.available, c.minimum), c.expected);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// of the sentence becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, FitWindowSizeTest, testing::ValuesIn(kFitCases),
                         [](const testing::TestParamInfo<FitCase>& each) {
                           std::string name = each.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Both settings share one file: a missing file reads as not set, and saving either kind of key
// keeps the other's.
TEST(WindowSizeFile, RoundTripKeepsTheLinkKeys) {
  test::TempDir dir;
  const std::string path = dir.File("Comfig.ini");
  EXPECT_FALSE(LoadWindowSize(path).IsSet());
  LinkSettings link;
  link.portIndex = 0;
  link.portName = "/dev/ttyUSB0";
  link.language = kLangEnglish;
  ASSERT_TRUE(SaveLinkSettings(path, link));
  ASSERT_TRUE(SaveWindowSize(path, {1280, 700}));
  EXPECT_EQ(LoadWindowSize(path), (WindowSize{1280, 700}));
  const LinkSettings back = LoadLinkSettings(path);
  EXPECT_EQ(back.portName, "/dev/ttyUSB0");
  EXPECT_EQ(back.language, kLangEnglish);
  // Saving the link settings again leaves the size alone.
  ASSERT_TRUE(SaveLinkSettings(path, back));
  EXPECT_EQ(LoadWindowSize(path), (WindowSize{1280, 700}));
}

TEST(WindowSizeFile, DamagedValuesReadAsNotSet) {
  test::TempDir dir;
  const std::string path = dir.File("Comfig.ini");
  for (const char* body : {"Width=-5\r\nHeight=700\r\n", "Width=abc\r\nHeight=700\r\n",
                           "Width=1280\r\n", "Width=999999999\r\nHeight=700\r\n"}) {
    // The temporary stream closes at the end of the statement, so the body is on disk before it is
    // loaded.
    std::ofstream(path, std::ios::binary) << "[MainWindow]\r\n" << body;
    // A negative width, text, a missing height and an oversized width each read as not set.
    EXPECT_FALSE(LoadWindowSize(path).IsSet()) << body;
  }
}

}  // namespace
}  // namespace mt
