#include "core/comm/delay.h"

#include <chrono>
#include <thread>

namespace mt {

int64_t TickMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Delay(int ms) {
  using namespace std::chrono;
  if (ms <= 0) return;
  const auto until = steady_clock::now() + milliseconds(ms);
  // sleep_until may wake early on some systems; loop until the time has passed.
  while (steady_clock::now() < until) std::this_thread::sleep_until(until);
}

}  // namespace mt
