#include "sim/sim_bus.h"
#include "sim/sim_modules.h"

namespace mt::sim {

void InstallParameterModule(SimBus& /*bus*/) {}

}  // namespace mt::sim
