#pragma once
// The simulated pack's live values: a 16-cell LFP pack of 100 Ah whose
// current drifts between charge and discharge, whose remaining capacity
// integrates that current (the state of charge follows it), cells that sag
// under load and sit on the LFP curve, temperatures that follow the current,
// balancing on the highest cells, and a charge over-current protection that
// trips at the charge peak, opening the charge MOSFET in the same record,
// and releases after its delay. Deterministic for a seed and a time.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mt::sim {

// Cells in series of the simulated pack; its parameter set says the same.
inline constexpr int kDemoCells = 16;

struct LivePack {
  int cellCount = kDemoCells;
  int ntcCount = 4;
  std::array<uint16_t, 32> cells{};     // mV
  std::array<uint16_t, 8> ntc{};        // 0.1 K
  uint16_t ambient = 2981;              // 0.1 K
  uint16_t pcb = 3011;
  int current = 0;                      // 10 mA, negative discharging
  uint16_t remaining = 7500;            // 10 mAh
  uint16_t nominal = 10000;             // 10 mAh
  uint8_t rsoc = 75;
  uint16_t cycles = 123;
  uint16_t productionDate = 0x2C6F;     // 2022-03-15
  uint16_t protection = 0;
  uint16_t alarm = 0;
  uint32_t balance = 0;
  uint8_t fet = 0x03;
  uint8_t softwareVersion = 0x27;
  std::string hardware = "MORVANE-BMS-16S100A-V2";

  // Commands from the control registers.
  bool chargeFetOff = false;
  bool dischargeFetOff = false;
  int balanceMode = 0;  // 0 automatic, 1 odd cells, 2 even cells, 3 off

  double time = 0;
  uint32_t seed = 1;
  // The charge in 10 mAh with its fraction (`remaining` is its rounded
  // value; a capacity write to `remaining` is taken over on the next step),
  // and when a tripped charge over-current protection releases.
  double charge = 7500;
  double chargeProtectionUntil = -1;
  // Keep values fixed (tests that compare exact numbers).
  bool frozen = false;
  // What sets one pack of a bank apart: a cell that sits lower than its
  // neighbours (index, mV below), and cells and board running warmer (0.1 K).
  int weakCell = -1;
  int weakCellMv = 0;
  int warmth = 0;

  explicit LivePack(uint32_t seedValue = 1, int cellsInSeries = kDemoCells);
  void Advance(double seconds);
  uint16_t TotalVoltage() const;  // 10 mV

  std::vector<uint8_t> BasicInfo() const;     // register 0x03 data
  std::vector<uint8_t> CellVoltages() const;  // register 0x04 data
  std::vector<uint8_t> HardwareText() const;  // register 0x05 data
};

}  // namespace mt::sim
