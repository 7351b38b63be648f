/*
 * Decides whether this process can open the serial ports found. CheckSerialGroup picks the group
 * most ports share, gathers this process's effective user, groups and login name, and reads the
 * group's listed members from the group database. MembershipIn then classifies the process. An
 * effective user id of 0 counts as root before any group is checked. A user listed in the group
 * but missing from the process's groups is added but not yet active. SerialGroupText turns the
 * result into a translated line with the group name filled in.
 */
#include "core/comm/serial_group.h"

#include <algorithm>
#include <map>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "core/text/fill.h"

namespace mt {
namespace {

// Used when no port reports an owner group.
constexpr const char* kDebianSerialGroup = "dialout";

std::string CommonGroup(const std::vector<PortInfo>& ports) {
  std::map<std::string, int> counts;
  for (const PortInfo& p : ports) {
    if (!p.ownerGroup.empty()) ++counts[p.ownerGroup];
  }
  // The map is ordered by name and max_element keeps the first maximum. A tie therefore goes to
  // the alphabetically first group: {dialout: 2, uucp: 2} gives dialout.
  if (counts.empty()) return kDebianSerialGroup;
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

ProcessIdentity ThisProcess() {
  ProcessIdentity who;
  who.effectiveUser = ::geteuid();
  // The effective group is added explicitly; the supplementary list from getgroups need not
  // contain it.
  who.groups.push_back(::getegid());
  // The first call only counts. The second may return fewer if the list changed, so only the first
  // got entries are kept.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    const int got = ::getgroups(count, more.data());
    if (got > 0) who.groups.insert(who.groups.end(), more.begin(), more.begin() + got);
  }
  // The name comes from the real user id, while the root check uses the effective one.
  if (const passwd* user = ::getpwuid(::getuid())) who.userName = user->pw_name;
  return who;
}

}  // namespace

SerialGroupMembership MembershipIn(const ProcessIdentity& who, gid_t group, const std::vector<std::string>& members) {
  if (who.effectiveUser == 0) return SerialGroupMembership::kRoot;
  if (std::find(who.groups.begin(), who.groups.end(), group) != who.groups.end()) return SerialGroupMembership::kMember;
  if (!who.userName.empty() && std::find(members.begin(), members.end(), who.userName) != members.end())
    return SerialGroupMembership::kAddedNotYetActive;
  return SerialGroupMembership::kNotMember;
}

SerialGroupCheck CheckSerialGroup(const std::vector<PortInfo>& ports) {
  SerialGroupCheck check;
  check.group = CommonGroup(ports);
  const ProcessIdentity who = ThisProcess();
  const group* entry = ::getgrnam(check.group.c_str());
  if (!entry) {
    // A group missing from the database has no member list, so only root or not a member can be
    // told apart.
    check.membership = who.effectiveUser == 0 ? SerialGroupMembership::kRoot : SerialGroupMembership::kNotMember;
    return check;
  }
  std::vector<std::string> members;
  // gr_mem is a null-terminated array; a null array gives no members.
  for (char** m = entry->gr_mem; m && *m; ++m) members.emplace_back(*m);
  check.membership = MembershipIn(who, entry->gr_gid, members);
  return check;
}

std::string SerialGroupText(const SerialGroupCheck& check, Language lang) {
  const char* key = "ports.group.not_member";
  switch (check.membership) {
    case SerialGroupMembership::kMember: key = "ports.group.member"; break;
    case SerialGroupMembership::kAddedNotYetActive: key = "ports.group.not_yet_active"; break;
    case SerialGroupMembership::kNotMember: key = "ports.group.not_member"; break;
    case SerialGroupMembership::kRoot: key = "ports.group.root"; break;
  }
  return TrFill(key, lang, {{"group", check.group}});
}

}  // namespace mt
