#pragma once
// The board's register groups beyond the status registers, each installed
// into the bus by its own file.
namespace mt::sim {

class SimBus;

// Parameter registers 0x10..0x3F, 0x60..0x86, texts 0xA0..0xA2, 0xAA, the
// front-end chip type in register 0x00.
void InstallParameterModule(SimBus& bus);
// Calibration, command, board settings and history registers; Modbus responder.
void InstallMaintenanceModule(SimBus& bus);
// Register 0x02 and the boot loaders.
void InstallFirmwareModule(SimBus& bus);

}  // namespace mt::sim
