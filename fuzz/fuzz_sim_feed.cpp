// Fuzzes the simulated board's request parser: any bytes on the line, fed in
// pieces, give replies or nothing, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/sim_bus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mt::sim::SimOptions options;
  options.bus = size ? (data[0] % 4) : 0;
  auto bus = mt::sim::MakeSimBus(options);
  // Feed in pieces whose sizes come from the input itself.
  size_t at = size ? 1 : 0;
  while (at < size) {
    const size_t piece = 1 + data[at] % 16;
    const size_t n = piece < size - at ? piece : size - at;
    (void)bus->Feed(std::span<const uint8_t>(data + at, n));
    at += n;
  }
  return 0;
}
