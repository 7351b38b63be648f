#pragma once
// The process-wide port-busy flag: at most one serial operation at a time.
// Jobs take and free it only through a PortSession (core/comm/port_session.h),
// which frees it only when it took it.
namespace mt {

bool IsPortFree();
void MarkPortBusy();
void ReleasePort();
// Takes the flag only if it is free (test-and-set in one step).
bool TryMarkPortBusy();

}  // namespace mt
