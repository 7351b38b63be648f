#pragma once
// Delay: a pause of at least `ms` milliseconds on the steady clock. It
// sleeps (never spins), so a polling tool stays near zero CPU.
#include <cstdint>

namespace mt {

void Delay(int ms);
// Milliseconds on the steady clock, for deadlines.
int64_t TickMs();

}  // namespace mt
