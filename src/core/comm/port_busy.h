#pragma once
// The process-wide port-busy flag: at most one serial operation at a time.
// Starters test and take it; the operation's last act is ReleasePort().
namespace mt {

bool IsPortFree();
void MarkPortBusy();
void ReleasePort();
// Takes the flag only if it is free (test-and-set in one step).
bool TryMarkPortBusy();

// Releases the port-busy flag when it goes out of scope: every path of an
// operation that took the flag ends with the flag free.
class PortBusyRelease {
 public:
  PortBusyRelease() = default;
  ~PortBusyRelease() { ReleasePort(); }
  PortBusyRelease(const PortBusyRelease&) = delete;
  PortBusyRelease& operator=(const PortBusyRelease&) = delete;
};

}  // namespace mt
