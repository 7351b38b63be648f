#pragma once
// Who may open the serial ports: on Linux a serial device belongs to a group
// (dialout on Debian), and a user opens it only as a member of that group.
// Joining takes effect at the next login, so "added but not yet active" is
// a state of its own, with its own advice.
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/comm/port_scan.h"
#include "core/text/language.h"

namespace mt {

enum class SerialGroupMembership {
  kMember,            // the group is among this process's groups
  kAddedNotYetActive, // the user is listed in the group, this login started before
  kNotMember,
  kRoot,              // root opens every port without the group
};

struct SerialGroupCheck {
  std::string group;
  SerialGroupMembership membership = SerialGroupMembership::kNotMember;
};

// The group the ports found belong to (the one most of them share; "dialout",
// Debian's, when there are none), and where this process stands in it.
SerialGroupCheck CheckSerialGroup(const std::vector<PortInfo>& ports);

// The decision itself, from a process's identity: its effective user, its
// groups (effective and supplementary), its user name; and the group's id
// and listed members.
struct ProcessIdentity {
  uid_t effectiveUser = 0;
  std::vector<gid_t> groups;
  std::string userName;
};
SerialGroupMembership MembershipIn(const ProcessIdentity& who, gid_t group, const std::vector<std::string>& members);

// One line for the technician: the group, and what to do when not a member.
std::string SerialGroupText(const SerialGroupCheck& check, Language lang);

}  // namespace mt
