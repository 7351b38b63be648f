// The serial ports' group and the user's standing in it: member through any
// of the process's groups, listed in the group but from a login that began
// before (the usual trap right after `usermod -aG`), not listed, or root. The
// ports' group is the one most of them share, dialout when there are none.
#include <gtest/gtest.h>

#include "core/comm/serial_group.h"

namespace mt {
namespace {

constexpr gid_t kDialout = 20;

TEST(SerialGroup, MembershipFollowsTheProcessGroupsThenTheGroupList) {
  const struct {
    const char* name;
    ProcessIdentity who;
    std::vector<std::string> listed;
    SerialGroupMembership expected;
  } cases[] = {
      {"the effective group", {1000, {kDialout}, "tech"}, {}, SerialGroupMembership::kMember},
      {"a supplementary group", {1000, {1000, 24, kDialout}, "tech"}, {"tech"}, SerialGroupMembership::kMember},
      {"listed, login began before", {1000, {1000, 24}, "tech"}, {"other", "tech"}, SerialGroupMembership::kAddedNotYetActive},
      {"not listed", {1000, {1000, 24}, "tech"}, {"other"}, SerialGroupMembership::kNotMember},
      {"no user name known", {1000, {1000}, ""}, {""}, SerialGroupMembership::kNotMember},
      {"root without the group", {0, {0}, "root"}, {}, SerialGroupMembership::kRoot},
  };
  for (const auto& c : cases) EXPECT_EQ(MembershipIn(c.who, kDialout, c.listed), c.expected) << c.name;
}

TEST(SerialGroup, TheGroupIsTheOneMostPortsShare) {
  auto port = [](const char* group) {
    PortInfo p;
    p.ownerGroup = group;
    return p;
  };
  EXPECT_EQ(CheckSerialGroup({}).group, "dialout");
  EXPECT_EQ(CheckSerialGroup({port("uucp"), port("dialout"), port("uucp"), port("")}).group, "uucp");
}

TEST(SerialGroup, TheLineNamesTheGroupAndWhatToDo) {
  const struct {
    SerialGroupMembership membership;
    const char* english;
  } cases[] = {
      {SerialGroupMembership::kMember, "serial ports belong to group dialout; you are a member."},
      {SerialGroupMembership::kNotMember,
       "serial ports belong to group dialout; you are not a member, so they do not open for you: run sudo usermod "
       "-aG dialout $USER, then log out and back in."},
      {SerialGroupMembership::kAddedNotYetActive,
       "serial ports belong to group dialout; you were added to it after this login began: log out and back in "
       "for it to take effect."},
      {SerialGroupMembership::kRoot,
       "serial ports belong to group dialout; you run as root, which opens them without the group."},
  };
  for (const auto& c : cases) {
    const SerialGroupCheck check{"dialout", c.membership};
    EXPECT_EQ(SerialGroupText(check, kLangEnglish), c.english);
    for (Language lang : {kLangSimplified, kLangTraditional})
      EXPECT_NE(SerialGroupText(check, lang).find("dialout"), std::string::npos) << LanguageCode(lang);
  }
}

}  // namespace
}  // namespace mt
