#include "core/comm/port_busy.h"

#include <atomic>

namespace mt {
namespace {
// 0 free, 1 busy. Lock-free so a worker's last store needs no lock.
std::atomic<int> g_portBusy{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

bool IsPortFree() { return g_portBusy.load() == 0; }
void MarkPortBusy() { g_portBusy.store(1); }
void ReleasePort() { g_portBusy.store(0); }
bool TryMarkPortBusy() {
  int expected = 0;
  return g_portBusy.compare_exchange_strong(expected, 1);
}

}  // namespace mt
