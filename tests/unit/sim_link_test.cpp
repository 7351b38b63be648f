// bmssim --link: the simulator makes its link only where nothing of anybody
// else's stands, takes over only the stale link of a simulator that was
// killed, and removes on stopping only the link that is still its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/sim_fixture.h"

namespace mt {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What stands at the link path before the board under test tries to make its link there.
enum class Occupant { kNothing, kFile, kEmptyFolder, kLiveLink, kStaleLink, kLinkToAFile };

struct LinkCase {
  const char* name;
  Occupant occupant;
  bool made;
};

class SimulatorLink : public testing::TestWithParam<LinkCase> {};

TEST_P(SimulatorLink, NeverReplacesWhatIsNotAStaleLink) {
  test::TempDir dir;
  const fs::path link = dir.File("bms0");
  // A second simulator runs in every case so that kLiveLink has a real, running owner for its
  // link.
  auto other = test::StartBoard();
  switch (GetParam().occupant) {
    case Occupant::kNothing: break;
    case Occupant::kFile: std::ofstream(link) << "data\n"; break;
    case Occupant::kEmptyFolder: fs::create_directory(link); break;
    case Occupant::kLiveLink: ASSERT_TRUE(other->MakeLink(link)); break;
    // A link whose pseudo-terminal target is absent, as a killed simulator leaves it.
    case Occupant::kStaleLink: fs::create_symlink("/dev/pts/987654", link); break;
    case Occupant::kLinkToAFile:
      std::ofstream(dir.File("target")) << "data\n";
      fs::create_symlink(dir.File("target"), link);
      break;
  }
  // symlink_status does not follow links, so a link is recorded as a link even when its target is
  // gone.
  const fs::file_status before = fs::symlink_status(link);
  const std::string targetBefore = fs::is_symlink(before) ? fs::read_symlink(link).string() : "";

  auto board = test::StartBoard();
  std::string error;
  // The error text is printed when the result differs, and a refusal must give one.
  EXPECT_EQ(board->MakeLink(link, &error), GetParam().made) << error;
  if (GetParam().made) {
    // A made link points at this board's own pseudo-terminal, and Stop removes it.
    EXPECT_EQ(fs::read_symlink(link), fs::path(board->SlavePath()));
    board->Stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "its own link goes with it";
    return;
  }
  EXPECT_FALSE(error.empty());
  board->Stop();
  // The cases show the rule: a link is taken over only when its target is gone, while a live
  // simulator's link or a link to an existing file stays, along with files and folders.
  EXPECT_EQ(fs::symlink_status(link).type(), before.type()) << "left as it was";
  if (fs::is_symlink(before)) {
    EXPECT_EQ(fs::read_symlink(link).string(), targetBefore);
  }
  if (GetParam().occupant == Occupant::kFile) {
    EXPECT_EQ(ReadAll(link), "data\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Sim, SimulatorLink,
                         testing::Values(LinkCase{"FreePath", Occupant::kNothing, true},
                                         LinkCase{"SomebodysFile", Occupant::kFile, false},
                                         LinkCase{"EmptyFolder", Occupant::kEmptyFolder, false},
                                         LinkCase{"RunningSimulatorsLink", Occupant::kLiveLink, false},
                                         LinkCase{"StaleLinkOfAKilledSimulator", Occupant::kStaleLink, true},
                                         LinkCase{"LinkToAFile", Occupant::kLinkToAFile, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The first simulator's link is swapped for a regular file; fs::remove removes the link itself,
// not its target. Stop must then leave that file and its content alone.
TEST(SimulatorLinkStop, LeavesALinkThatIsNoLongerItsOwn) {
  test::TempDir dir;
  const fs::path link = dir.File("bms0");
  auto first = test::StartBoard();
  ASSERT_TRUE(first->MakeLink(link));
  fs::remove(link);
  std::ofstream(link) << "somebody else's\n";
  first->Stop();
  EXPECT_EQ(ReadAll(link), "somebody else's\n");
}

}  // namespace
}  // namespace mt
