// The simulated pack behaves like a pack: its charge integrates the current,
// the state of charge follows the charge, a tripped protection opens its
// MOSFET in the same record, temperatures stay where a pack in a room keeps
// them, and its parameter set describes the same pack its live data shows.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace mt
