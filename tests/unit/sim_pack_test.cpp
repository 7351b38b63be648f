// The simulated pack behaves like a pack: its charge integrates the current,
// the state of charge follows the charge, a tripped protection opens its
// MOSFET in the same record, temperatures stay where a pack in a room keeps
// them, and its parameter set describes the same pack its live data shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/parameters/parameter_page.h"
#include "core/text/text_triple.h"
#include "sim/live_pack.h"
#include "sim/parameter_module.h"

namespace mt {
namespace {

constexpr double kStep = 0.5;       // s between records
constexpr int kRecords = 2 * 600;   // ten minutes: a full swing of the current

struct SeedCase {
  const char* name;
  uint32_t seed;
};

class SimulatedPack : public testing::TestWithParam<SeedCase> {};

TEST_P(SimulatedPack, ChargeFollowsTheCurrent) {
  sim::LivePack pack(GetParam().seed);
  double expected = pack.remaining;  // 10 mAh
  bool rose = false, fell = false;
  for (int i = 0; i < kRecords; ++i) {
    const uint16_t before = pack.remaining;
    pack.Advance(kStep);
    expected += pack.current * kStep / 3600.0;
    EXPECT_NEAR(pack.remaining, expected, 1.0) << "record " << i;
    EXPECT_EQ(pack.rsoc, std::lround(pack.remaining * 100.0 / pack.nominal)) << "record " << i;
    if (pack.current > 0) {
      EXPECT_GE(pack.remaining, before) << "charging, record " << i;
    }
    if (pack.current < 0) {
      EXPECT_LE(pack.remaining, before) << "discharging, record " << i;
    }
    rose = rose || pack.remaining > before;
    fell = fell || pack.remaining < before;
  }
  EXPECT_TRUE(rose);
  EXPECT_TRUE(fell);
}

TEST_P(SimulatedPack, ATrippedProtectionOpensItsMosfetInTheSameRecord) {
  sim::LivePack pack(GetParam().seed);
  int tripped = 0;
  for (int i = 0; i < kRecords; ++i) {
    pack.Advance(kStep);
    if (pack.protection & (1u << 8)) {  // charge over-current
      ++tripped;
      EXPECT_EQ(pack.fet & 1, 0) << "charge MOSFET still on, record " << i;
      EXPECT_LE(pack.current, 0) << "charging through an open MOSFET, record " << i;
    }
    if (pack.fet & 1) {
      EXPECT_EQ(pack.protection & (1u << 8), 0u);
    }
  }
  EXPECT_GT(tripped, 0) << "the charge peak trips the protection at least once";
}

TEST_P(SimulatedPack, TemperaturesStayPlausible) {
  sim::LivePack pack(GetParam().seed);
  auto celsius = [](uint16_t raw) { return (static_cast<int>(raw) - 2731) / 10.0; };
  for (int i = 0; i < kRecords; ++i) {
    pack.Advance(kStep);
    for (int p = 0; p < pack.ntcCount; ++p) {
      EXPECT_GE(celsius(pack.ntc[static_cast<size_t>(p)]), 15.0);
      EXPECT_LE(celsius(pack.ntc[static_cast<size_t>(p)]), 40.0);
    }
    EXPECT_GE(celsius(pack.ambient), 15.0);
    EXPECT_LE(celsius(pack.ambient), 35.0);
    EXPECT_GE(pack.pcb, pack.ambient);
    EXPECT_LE(celsius(pack.pcb), 50.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sim, SimulatedPack,
                         testing::Values(SeedCase{"FirstPack", 1}, SeedCase{"SecondPack", 2}, SeedCase{"FourthPack", 4}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SimulatedPackCapacity, AWrittenCapacityIsWhereTheChargeGoesOn) {
  sim::LivePack pack(1);
  pack.Advance(10);
  pack.remaining = 123;
  pack.Advance(kStep);
  EXPECT_NEAR(pack.remaining, 123, 1);
}

TEST(SimulatedPackParameters, DescribeThePackTheLiveDataShows) {
  for (Afe afe : {kAfeTi, kAfeOz3717}) {
    const ParameterSet set = sim::DefaultBoardParameters(afe);
    EXPECT_EQ(*set.Word(0x2F), static_cast<uint32_t>(sim::kDemoCells)) << "PackNum, afe " << AfeIndex(afe);
    // The set passes every page rule (the page collects exactly what it shows).
    ParameterPage page(afe);
    page.ShowParameters(set);
    ParameterSet collected;
    const CollectResult result = page.CollectParameters(collected, kLangEnglish);
    EXPECT_TRUE(result.ok) << result.message;
    // The live cells sit between the cell under- and over-voltage protections.
    const sim::LivePack pack(1);
    for (int c = 0; c < pack.cellCount; ++c) {
      EXPECT_GT(pack.cells[static_cast<size_t>(c)], *set.Word(0x26));
      EXPECT_LT(pack.cells[static_cast<size_t>(c)], *set.Word(0x24));
    }
  }
}

// A technician reading the simulated pack's set sees a credible 16S 100 Ah
// LiFePO4 pack: each alarm comes before its protection (a high alarm below
// it, a low one above it), charge and discharge currents fit 100 Ah, the
// low-SOC alarm is above 0 %, and the maker has a name.
TEST(SimulatedPackParameters, AlarmsComeBeforeTheirProtections) {
  ParameterPage page(kAfeOz3717);
  page.ShowParameters(sim::DefaultBoardParameters(kAfeOz3717));
  auto value = [&](const char* key) { return std::stod(page.Text(key)); };
  struct Pair {
    const char* alarm;
    const char* protection;
    bool high;  // a high limit: the alarm lies below the protection
  };
  const Pair pairs[] = {
      {"Alarm_cell_ov", "CellOverVoltage", true}, {"Alarm_cell_uv", "CellUnderVoltage", false},
      {"Alarm_PACK_OV", "PackOverVoltage", true}, {"Alarm_PACKUV", "PackUnderVoltage", false},
      {"Alarm_CHGOC", "OverChargeCurrent", true}, {"Alarm_DSGOC", "OverDisCurrent", true},
      {"Alarm_CHGOT", "ChgOverTemp", true},       {"Alarm_CHGUT", "ChgLowTemp", false},
      {"Alarm_DSGOT", "DisOverTemp", true},       {"Alarm_DSGUT", "DisLowTemp", false},
      {"Alarm_AIROT", "AIROT", true},             {"Alarm_AIRUT", "AIRuT", false},
      {"Alarm_PCB_OT", "PCBOT", true},
  };
  for (const Pair& p : pairs) {
    if (p.high) EXPECT_LT(value(p.alarm), value(p.protection)) << p.alarm;
    else EXPECT_GT(value(p.alarm), value(p.protection)) << p.alarm;
  }
  // 100 Ah: charge protection at 0.5 C or more, discharge at 1 C or more, and
  // neither beyond 2 C.
  EXPECT_GE(value("OverChargeCurrent"), 50000);
  EXPECT_GE(value("OverDisCurrent"), 100000);
  EXPECT_LE(value("OverDisCurrent"), 200000);
  EXPECT_EQ(value("DesignCapacity"), 100000);
  EXPECT_GT(value("Alarm_SOC"), 0);
  EXPECT_GT(value("Alarm_SOC_r"), value("Alarm_SOC"));
  EXPECT_NE(page.Text("ManufacturerName"), "ABCDEF");
}

// The front end's own limits sit above the board's: its second-level
// discharge over-current above the discharge protection, its short circuit
// above that.
TEST(SimulatedPackParameters, HardwareLimitsAboveTheBoards) {
  ParameterPage page(kAfeOz3717);
  page.ShowParameters(sim::DefaultBoardParameters(kAfeOz3717));
  auto item = [&](PageList list) {
    const int at = page.Selection(list);
    return at < 0 ? 0.0 : std::stod(page.Items(list)[static_cast<size_t>(at)]);
  };
  const double dischargeA = std::stod(page.Text("OverDisCurrent")) / 1000.0;
  EXPECT_GT(item(PageList::kDsgOc2), dischargeA);
  EXPECT_GT(item(PageList::kShortCircuit), item(PageList::kDsgOc2));
}

}  // namespace
}  // namespace mt
