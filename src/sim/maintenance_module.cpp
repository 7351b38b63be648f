#include "sim/sim_bus.h"
#include "sim/sim_modules.h"

namespace mt::sim {

void InstallMaintenanceModule(SimBus& /*bus*/) {}

}  // namespace mt::sim
