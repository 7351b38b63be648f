// The trend charts' model: readings held exactly in board units, the ring
// that keeps a bounded history, the protection and alarm switches, the
// series of each panel, decimation to the pixels drawn, event marks and the
// CSV export of a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/monitoring/trend_csv.h"
#include "core/monitoring/trend_model.h"
#include "core/monitoring/trend_series.h"
#include "core/monitoring/trend_ticks.h"

namespace mt {
namespace {

// Four cells at firstCellMv and the next three millivolts. Temperatures are in board units that
// the record turns into tenths of a degree by subtracting 2731: 2941 gives 210 and 3011 gives 280.
// totalVoltage 1321 becomes 13.21 V and fetStatus 3 prints as ON/ON in the CSV.
PackStatus Pack(uint16_t firstCellMv = 3300) {
  PackStatus s;
  s.cellCount = 4;
  for (size_t i = 0; i < 4; ++i) s.cellVoltage[i] = static_cast<uint16_t>(firstCellMv + i);
  s.ntcCount = 2;
  s.ntcTemperature[0] = 2981;  // 25.0
  s.ntcTemperature[1] = 2631;  // -10.0
  s.ambientTemperature = 2941;
  s.pcbTemperature = 3011;
  s.current = 0xFF9C;  // -1.00 A
  s.totalVoltage = 1321;
  s.rsoc = 75;
  s.fetStatus = 3;
  return s;
}

// A Pack() reading at the given second, with the record time in milliseconds.
TrendRecord At(int64_t seconds, uint16_t protection = 0, uint16_t alarm = 0) {
  PackStatus s = Pack();
  s.protectionStatus = protection;
  s.alarmStatus = alarm;
  return TrendRecordFromStatus(s, seconds * 1000);
}

TEST(TrendRecord, HoldsTheRecordExactlyInBoardUnits) {
  PackStatus s = Pack();
  // Only the first 32 cell voltages are set, since the record keeps 32.
  s.cellCount = 40;  // more than the record holds: the 32 it has
  for (size_t i = 0; i < 32; ++i) s.cellVoltage[i] = static_cast<uint16_t>(3300 + i);
  s.cellVoltage[31] = 3999;
  s.protectionStatus = 0x0400;
  s.alarmStatus = 0x2001;
  const TrendRecord r = TrendRecordFromStatus(s, 1'700'000'000'123);
  EXPECT_EQ(r.timeMs, 1'700'000'000'123);
  EXPECT_EQ(r.cellCount, 32);
  EXPECT_EQ(r.cellMv[0], 3300);
  EXPECT_EQ(r.cellMv[31], 3999);
  EXPECT_EQ(r.probeCount, 2);
  EXPECT_EQ(r.probeDeciC[0], 250);
  EXPECT_EQ(r.probeDeciC[1], -100);
  EXPECT_EQ(r.ambientDeciC, 210);
  EXPECT_EQ(r.pcbDeciC, 280);
  EXPECT_EQ(r.currentCentiA, -100);
  EXPECT_EQ(r.packCentiV, 1321);
  EXPECT_EQ(r.soc, 75);
  EXPECT_EQ(r.fet, 3);
  EXPECT_EQ(r.protection, 0x0400);
  EXPECT_EQ(r.alarm, 0x2001);
  // TrendValue scales board units: -100 centiamps become -1.0 A and 3999 mV become 3.999 V. A
  // probe beyond probeCount has no value, and the spread is the highest minus the lowest cell in
  // mV.
  EXPECT_EQ(TrendValue(r, {TrendSeriesKind::kCurrent, 0}), -1.0);
  EXPECT_EQ(TrendValue(r, {TrendSeriesKind::kCell, 31}), 3.999);
  EXPECT_EQ(TrendValue(r, {TrendSeriesKind::kProbe, 1}), -10.0);
  EXPECT_EQ(TrendValue(r, {TrendSeriesKind::kProbe, 2}), std::nullopt);
  EXPECT_EQ(TrendValue(r, {TrendSeriesKind::kSpread, 0}), 3999 - 3300);
}

TEST(TrendModel, RingKeepsTheLatestReadingsInTimeOrder) {
  // Capacity 3 with five readings keeps those at 30, 40 and 50 s and counts two as overwritten.
  TrendModel model(3);
  for (int64_t t = 1; t <= 5; ++t) model.Append(At(t * 10));
  EXPECT_EQ(model.Size(), 3u);
  EXPECT_EQ(model.Overwritten(), 2u);
  EXPECT_EQ(model.FirstTime(), 30'000);
  EXPECT_EQ(model.LastTime(), 50'000);
  // LowerBound gives the index of the first reading at or after the time. Past the last reading it
  // returns Size(), here 3.
  EXPECT_EQ(model.LowerBound(35'000), 1u);
  EXPECT_EQ(model.LowerBound(50'000), 2u);
  EXPECT_EQ(model.LowerBound(50'001), 3u);
  // The PC's clock set back: the reading keeps the history in order.
  model.Append(At(20));
  EXPECT_EQ(model.LastTime(), 50'000);
  // Reset empties the ring and takes the new capacity.
  model.Reset(2);
  EXPECT_TRUE(model.Empty());
  EXPECT_EQ(model.Capacity(), 2u);
}

TEST(TrendModel, DefaultDayStaysUnderItsMemoryBound) {
  TrendModel model;
  EXPECT_EQ(model.Capacity(), 86400u);
  // One reading a second for a day, plus 10 that overwrite the oldest.
  for (int64_t t = 0; t < 86400 + 10; ++t) model.Append(At(t));
  EXPECT_EQ(model.Size(), 86400u);
  EXPECT_LT(model.MemoryBytes(), 60u * 1024 * 1024);
}

struct SwitchCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint16_t>> words;  // protection, alarm per reading (one a second)
  std::vector<TrendEvent> expected;
};

TEST(TrendModel, ProtectionAndAlarmSwitchesBecomeEvents) {
  using S = TrendEventSource;
  // Each event is time, source, bit number and on/off. Bits set in the first reading switch on at
  // its time, and two bits in one reading give events in bit order. At one time, protection events
  // come before alarm events.
  const SwitchCase cases[] = {
      {"nothing set, nothing happens", {{0, 0}, {0, 0}}, {}},
      {"bits set at the first reading count as switched on",
       {{0x0001, 0x0002}},
       {{0, S::kProtection, 0, true}, {0, S::kAlarm, 1, true}}},
      {"on, then off",
       {{0, 0}, {0x0400, 0}, {0x0400, 0}, {0, 0}},
       {{1000, S::kProtection, 10, true}, {3000, S::kProtection, 10, false}}},
      {"two bits in one reading, one per event",
       {{0, 0}, {0x0101, 0}},
       {{1000, S::kProtection, 0, true}, {1000, S::kProtection, 8, true}}},
      {"alarm bit 15 means nothing", {{0, 0}, {0, 0x8000}}, {}},
      {"alarm on and protection off together",
       {{0x0002, 0}, {0, 0x4000}},
       {{0, S::kProtection, 1, true}, {1000, S::kProtection, 1, false}, {1000, S::kAlarm, 14, true}}},
  };
  for (const auto& c : cases) {
    TrendModel model;
    int64_t t = 0;
    // t++ spaces the readings one second apart, so events fall at 0, 1000, ... ms.
    for (auto [protection, alarm] : c.words) model.Append(At(t++, protection, alarm));
    const std::vector<TrendEvent> events(model.Events().begin(), model.Events().end());
    EXPECT_EQ(events, c.expected) << c.name;
  }
}

TEST(TrendModel, ReadingsWithoutAlarmColumnsMakeNoAlarmEvents) {
  TrendModel model;
  TrendRecord a = At(0, 0, 0x0001), b = At(1, 0, 0);
  a.presence = b.presence = 0;  // as read from a saved log
  model.Append(a);
  model.Append(b);
  EXPECT_TRUE(model.Events().empty());
}

// Bit 0 switches on at 0 and off at 1000. Each append past capacity 2 drops the oldest reading
// together with the event at its time.
TEST(TrendModel, EventsGoWithTheReadingsTheRingDrops) {
  TrendModel model(2);
  model.Append(At(0, 0x0001));
  model.Append(At(1, 0));
  ASSERT_EQ(model.Events().size(), 2u);
  model.Append(At(2, 0));
  ASSERT_EQ(model.Events().size(), 1u);
  EXPECT_EQ(model.Events().front().timeMs, 1000);
  model.Append(At(3, 0));
  EXPECT_TRUE(model.Events().empty());
}

TEST(TrendSeries, PanelsListTheirSeries) {
  TrendModel model;
  PackStatus small = Pack();
  small.cellCount = 3;
  model.Append(TrendRecordFromStatus(small, 0));
  model.Append(TrendRecordFromStatus(Pack(), 1000));
  TrendRecord fromLog = TrendRecordFromStatus(Pack(), 2000);
  fromLog.presence = 0;
  model.Append(fromLog);

  // Reduces the ids to comparable kind and index pairs.
  auto kinds = [](const std::vector<TrendSeriesId>& ids) {
    std::vector<std::pair<TrendSeriesKind, int>> out;
    for (const auto& id : ids) out.emplace_back(id.kind, id.index);
    return out;
  };
  using K = TrendSeriesKind;
  // The last two arguments pick readings by index, from the first up to but not including the
  // second. 0 to 3 spans the four-cell readings and gives four cells plus the spread. 0 to 1 holds
  // only the three-cell reading.
  EXPECT_EQ(kinds(PanelSeries(model, TrendPanel::kCells, 0, 3)),
            (std::vector<std::pair<K, int>>{{K::kCell, 0}, {K::kCell, 1}, {K::kCell, 2}, {K::kCell, 3}, {K::kSpread, 0}}));
  EXPECT_EQ(kinds(PanelSeries(model, TrendPanel::kCells, 0, 1)).size(), 4u);  // 3 cells and the spread
  EXPECT_EQ(kinds(PanelSeries(model, TrendPanel::kCurrent, 0, 3)),
            (std::vector<std::pair<K, int>>{{K::kCurrent, 0}, {K::kPackVoltage, 0}}));
  EXPECT_EQ(kinds(PanelSeries(model, TrendPanel::kTemperatures, 0, 3)),
            (std::vector<std::pair<K, int>>{{K::kProbe, 0}, {K::kProbe, 1}, {K::kAmbient, 0}, {K::kPcb, 0}}));
  // Only log readings: no ambient or board series.
  EXPECT_EQ(kinds(PanelSeries(model, TrendPanel::kTemperatures, 2, 3)),
            (std::vector<std::pair<K, int>>{{K::kProbe, 0}, {K::kProbe, 1}}));
  EXPECT_EQ(kinds(PanelSeries(model, TrendPanel::kSoc, 0, 3)), (std::vector<std::pair<K, int>>{{K::kSoc, 0}}));
  EXPECT_EQ(TrendPanelFromName("temps"), TrendPanel::kTemperatures);
  EXPECT_EQ(TrendPanelFromName("volts"), std::nullopt);
}

TEST(TrendSeries, ExtremesOfTheLatestReading) {
  PackStatus s = Pack();
  s.cellVoltage[2] = 3500;
  s.cellVoltage[1] = 3100;
  // Cells 3300, 3100, 3500 and 3303 mV: the highest is index 2 and the lowest index 1.
  const CellExtremes e = LatestCellExtremes(TrendRecordFromStatus(s, 0));
  EXPECT_EQ(e.highest, 2);
  EXPECT_EQ(e.lowest, 1);
  // A record with no cells reports -1.
  EXPECT_EQ(LatestCellExtremes(TrendRecord{}).highest, -1);
}

// A cell 1 that walks up and down by the second, with one spike.
TrendModel Walk(int64_t seconds, int64_t spikeAt) {
  // Capacity equals the reading count, so nothing is overwritten. A spikeAt of -1 means no spike.
  TrendModel model(static_cast<size_t>(seconds));
  for (int64_t t = 0; t < seconds; ++t) {
    PackStatus s = Pack(static_cast<uint16_t>(3300 + (t % 7)));
    if (t == spikeAt) s.cellVoltage[0] = 3650;
    model.Append(TrendRecordFromStatus(s, t * 1000));
  }
  return model;
}

TEST(TrendDecimation, FewReadingsAreDrawnExactly) {
  const TrendModel model = Walk(50, -1);
  // A 10 to 20 s window on 400 pixels: 11 readings inside plus one neighbour on each side, drawn
  // unreduced. The five series are four cells and the spread.
  const auto series = DecimatePanel(model, TrendPanel::kCells, {10'000, 20'000, 400});
  ASSERT_EQ(series.size(), 5u);
  // Readings 9 to 21: the window and one on each side.
  const auto& cell1 = series[0].points;
  ASSERT_EQ(cell1.size(), 13u);
  for (size_t i = 0; i < cell1.size(); ++i) {
    const int64_t t = static_cast<int64_t>(i) + 9;
    EXPECT_EQ(cell1[i], (TrendPoint{t * 1000, static_cast<double>(3300 + t % 7) * 0.001}));
  }
}

TEST(TrendDecimation, ADayBecomesTwoPointsAColumnAndKeepsItsSpike) {
  const int64_t day = 86400;
  const TrendModel model = Walk(day, 40'000);
  const int pixels = 800;
  // A day on 800 pixels allows at most two points per column per series, over pixels + 1 columns,
  // and they must stay in time order.
  const auto series = DecimatePanel(model, TrendPanel::kCells, {0, (day - 1) * 1000, pixels});
  ASSERT_EQ(series.size(), 5u);
  for (const auto& s : series) {
    EXPECT_LE(s.points.size(), static_cast<size_t>(2 * (pixels + 1))) << static_cast<int>(s.id.kind);
    EXPECT_TRUE(std::is_sorted(s.points.begin(), s.points.end(),
                               [](const TrendPoint& a, const TrendPoint& b) { return a.timeMs < b.timeMs; }));
  }
  const auto& cell1 = series[0];
  EXPECT_DOUBLE_EQ(cell1.maxValue, 3.650);
  EXPECT_DOUBLE_EQ(cell1.minValue, 3.300);
  // The exact spike reading at 40000 s survives decimation.
  EXPECT_NE(std::find(cell1.points.begin(), cell1.points.end(), TrendPoint{40'000'000, 3.650}), cell1.points.end());
  // The spread series sees the spike too: 3650 against the lowest cell of
  // that reading, 3303 (40000 s is 2 past a multiple of 7).
  EXPECT_DOUBLE_EQ(series[4].maxValue, 347);
}

TEST(TrendDecimation, EmptyModelAndEmptyWindow) {
  TrendModel empty;
  EXPECT_TRUE(DecimatePanel(empty, TrendPanel::kCells, {0, 1000, 100}).empty());
  const TrendModel model = Walk(10, -1);
  // A window after the readings: the last reading reaches into it from the left.
  const auto later = DecimatePanel(model, TrendPanel::kSoc, {100'000, 200'000, 100});
  ASSERT_EQ(later.size(), 1u);
  ASSERT_EQ(later[0].points.size(), 1u);
  EXPECT_EQ(later[0].points[0].timeMs, 9000);
}

TEST(TrendMarks, NearbyEventsShareAMark) {
  TrendModel model;
  // Odd seconds set bit 0, so every reading from t = 1 on switches it, giving 99 events.
  for (int64_t t = 0; t < 100; ++t) model.Append(At(t, (t % 2) ? 0x0001 : 0));  // flaps every second
  // 100 s on 100 pixels, marks at least 10 pixels apart: 10 marks carrying every event.
  const auto marks = GroupEvents(model, {0, 100'000, 100}, 10);
  ASSERT_EQ(marks.size(), 10u);
  size_t events = 0;
  for (const auto& m : marks) events += m.events.size();
  EXPECT_EQ(events, 99u);
  // A window with no readings yields no marks.
  EXPECT_TRUE(GroupEvents(model, {200'000, 300'000, 100}, 10).empty());
}

TEST(TrendCsv, WindowAsUtf8TableWithByteOrderMark) {
  TrendModel model;
  // Five readings one second apart; the one at offset 3 has protection bit 10 set.
  for (int64_t t = 0; t < 5; ++t) model.Append(At(1'700'000'000 + t, t == 3 ? 0x0400 : 0));
  // The window bounds are inclusive at both ends, so it holds the readings at offsets 1 to 3.
  const std::string csv = TrendCsv(model, 1'700'000'001'000, 1'700'000'003'000, kLangEnglish);
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  std::vector<std::string> lines;
  // Splits after the byte order mark on CR LF. Every line, the last included, is expected to end
  // with CR LF.
  for (size_t at = 3; at < csv.size();) {
    const size_t end = csv.find("\r\n", at);
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 4u);  // titles and the three readings in the window
  EXPECT_EQ(lines[0],
            "Time,Pack voltage (V),Current (A),Cell 1 (V),Cell 2 (V),Cell 3 (V),Cell 4 (V),Spread (mV),"
            "Probe 1 (°C),Probe 2 (°C),Ambient (°C),Board (°C),SOC (%),MOSFETs,Protection,Alarm");
  // The time column is cut off and only the values from its comma on are compared, for the reading
  // with protection 0x0400.
  const std::string values = lines[3].substr(lines[3].find(','));
  EXPECT_EQ(values, ",13.21,-1.00,3.300,3.301,3.302,3.303,3,25.0,-10.0,21.0,28.0,75,ON/ON,0x0400,0x0000");
}

}  // namespace
}  // namespace mt

namespace mt {
namespace {

// The time axis ticks at round times of the local clock, as many as fit.
TEST(TrendTicks, RoundTimesOfTheLocalClock) {
  constexpr int64_t kMin = 60'000;
  constexpr int64_t kHour = 60 * kMin;
  // 2023-11-20 09:07:15 UTC.
  constexpr int64_t kFrom = 1700471235000;
  struct Case {
    const char* name;
    int64_t spanMs;
    int maxTicks;
    int64_t offsetMs;
    int64_t step;
    int64_t first;  // local time of day of the first tick, ms
  };
  // Each case gives the tick step and the local time of day of the first tick. At UTC+8 the start
  // is 17:07:15 local, so hourly ticks begin at 18:00. A minute from 09:07:15 in 10 s steps begins
  // at 09:07:20.
  const Case cases[] = {
      {"a minute in ten ticks: every 10 s", kMin, 10, 0, 10'000, (9 * 60 + 7) * kMin + 20'000},
      {"ten minutes in ten ticks: every 2 min", 10 * kMin, 10, 0, 2 * kMin, (9 * 60 + 8) * kMin},
      {"two hours in nine ticks: every 15 min", 2 * kHour, 9, 0, 15 * kMin, (9 * 60 + 15) * kMin},
      {"two hours at UTC+8: the hour of the local clock", 2 * kHour, 3, 8 * kHour, kHour, (17 * 60 + 0) * kMin + kHour},
      {"a day in nine ticks: every 3 h", 24 * kHour, 9, 0, 3 * kHour, 12 * kHour},
  };
  for (const Case& c : cases) {
    const TimeTicks t = RoundTimeTicks(kFrom, kFrom + c.spanMs, c.maxTicks, c.offsetMs);
    EXPECT_EQ(t.stepMs, c.step) << c.name;
    ASSERT_FALSE(t.timesMs.empty()) << c.name;
    EXPECT_LE(static_cast<int>(t.timesMs.size()), c.maxTicks) << c.name;
    // Adding the offset before the modulo tests round times of the local clock rather than of UTC.
    EXPECT_EQ((t.timesMs.front() + c.offsetMs) % (24 * kHour), c.first) << c.name;
    for (const int64_t tick : t.timesMs) {
      EXPECT_EQ((tick + c.offsetMs) % c.step, 0) << c.name;
      EXPECT_GE(tick, kFrom) << c.name;
      EXPECT_LE(tick, kFrom + c.spanMs) << c.name;
    }
  }
  // A zero-length span has no ticks.
  EXPECT_TRUE(RoundTimeTicks(kFrom, kFrom, 5, 0).timesMs.empty());
  // The label is chosen from the step and the whole span: a day's step over ten days gives dates.
  EXPECT_EQ(TickLabelFor(10'000, kMin), TickLabel::kSeconds);
  EXPECT_EQ(TickLabelFor(15 * kMin, 2 * kHour), TickLabel::kMinutes);
  EXPECT_EQ(TickLabelFor(6 * kHour, 48 * kHour), TickLabel::kDayAndMinutes);
  EXPECT_EQ(TickLabelFor(24 * kHour, 10 * 24 * kHour), TickLabel::kDate);
}

}  // namespace
}  // namespace mt
