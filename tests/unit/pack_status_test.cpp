// Decoding the status registers into PackStatus, the all-packs records,
// the conversions the pages and the log use, and clipping of replies that
// declare more than the record holds.
#include <gtest/gtest.h>

#include <string>

#include "core/monitoring/pack_status.h"
#include "unit/scripted_link.h"

namespace mt {
namespace {

using test::Bytes;

// Register 0x03 data as a board sends it, with k probes.
std::vector<uint8_t> BasicInfo(uint8_t cells, uint8_t probes) {
  // Offsets: voltage 0, current 2, remaining 4, nominal 6, cycles 8, date 10, balance 12 to 15,
  // protection 16, version 18, RSOC 19, FET 20, cell count 21, alarms 22, ambient 24, PCB 26,
  // probe count 28. Probe words start at offset 29.
  std::vector<uint8_t> d = Bytes({0x14, 0x82,             // 52.50 V
                                  0xFF, 0x9C,             // -1.00 A
                                  0x1D, 0x4C,             // 75000 mAh
                                  0x27, 0x10,             // 100000 mAh
                                  0x00, 0x7B,             // 123 cycles
                                  0x2C, 0x6F,             // 2022-03-15
                                  0x00, 0x01, 0x80, 0x00, // cells 1 and 32 balancing
                                  0x04, 0x00,             // short circuit
                                  0x27, 0x4B, 0x02,       // version 27, 75 %, discharge FET
                                  cells,
                                  0x40, 0x01,             // alarms 0 and 14
                                  0x0B, 0xA5,             // 25.0 C
                                  0x0A, 0xAB,             // 0.0 C
                                  probes});
  // Probe i is 0x0BA5 + i, that is 2981 + i, so each probe's value shows where it landed.
  for (uint8_t i = 0; i < probes; ++i) {
    d.push_back(0x0B);
    d.push_back(static_cast<uint8_t>(0xA5 + i));
  }
  return d;
}

TEST(BasicInfoDecode, EveryFieldFromItsOffset) {
  PackStatus s;
  DecodeBasicInfo(BasicInfo(16, 4), s);
  EXPECT_EQ(s.totalVoltage, 5250u);
  EXPECT_EQ(s.current, 0xFF9Cu);
  EXPECT_EQ(s.remainingCapacity, 7500u);
  EXPECT_EQ(s.nominalCapacity, 10000u);
  EXPECT_EQ(s.cycleCount, 123u);
  EXPECT_EQ(s.productionDate, 0x2C6F);
  // The bytes 00 01 80 00 give 0x80000001, so the low word comes first and each word is
  // big-endian.
  EXPECT_EQ(s.balanceStatus, 0x80000001u);
  EXPECT_EQ(s.protectionStatus, 0x0400);
  EXPECT_EQ(s.softwareVersion, 0x27);
  EXPECT_EQ(s.rsoc, 75);
  EXPECT_EQ(s.fetStatus, 2);
  EXPECT_EQ(s.cellCount, 16);
  // The bytes 0x40 0x01 set alarm bits 0 and 14.
  EXPECT_EQ(s.alarmStatus, 0x4001);
  EXPECT_EQ(s.ambientTemperature, 2981);
  EXPECT_EQ(s.pcbTemperature, 2731);
  ASSERT_EQ(s.ntcCount, 4);
  EXPECT_EQ(s.ntcTemperature[0], 2981);
  EXPECT_EQ(s.ntcTemperature[3], 2984);
}

TEST(Conversions, ShownValuesOfRawUnits) {
  // 0xFF9C is -100 as a signed 16-bit value, in units of 10 mA, giving -1.0 A.
  EXPECT_DOUBLE_EQ(CurrentAmps(0xFF9C), -1.0);
  EXPECT_DOUBLE_EQ(CurrentAmps(0x0064), 1.0);
  // 2981 - 2731 = 250 tenths, which is 25.0. EXPECT_NEAR allows for rounding in the floating
  // division.
  EXPECT_NEAR(Celsius(2981), 25.0, 1e-9);
  EXPECT_NEAR(Celsius(2731), 0.0, 1e-9);
  EXPECT_NEAR(Celsius(2631), -10.0, 1e-9);
  const PackedDate date = UnpackDate(0x2C6F);
  EXPECT_EQ(date.year, 2022);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 15);
  // PackDate is the inverse of UnpackDate for this date.
  EXPECT_EQ(PackDate(2022, 3, 15), 0x2C6F);
  PackStatus s;
  s.totalVoltage = 5250;
  s.cellCount = 16;
  // 5250 × 10 mV / 16 = 3281.25, truncated to 3281. A cell count of zero gives 0 instead of a
  // division.
  EXPECT_EQ(AverageCellMv(s), 3281);  // 52500 / 16, not the mean of the cells
  s.cellCount = 0;
  EXPECT_EQ(AverageCellMv(s), 0);
}

// 33 bytes make 16 whole big-endian words; the odd 33rd byte is dropped. Cell 17 keeps its
// prefilled 7, so the decoder leaves untouched the entries it has no data for.
TEST(CellVoltageDecode, OddLengthFillsWholeWordsOnly) {
  PackStatus s;
  s.cellVoltage.fill(7);
  std::vector<uint8_t> data(33, 0x0D);
  DecodeCellVoltages(data, s);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(s.cellVoltage[i], 0x0D0D) << i;
  EXPECT_EQ(s.cellVoltage[16], 7);
}

// Neither a single byte nor an empty reply gives a whole word, so cell 0 keeps 3300.
TEST(CellVoltageDecode, ReplyShorterThanOneWordChangesNothing) {
  PackStatus s;
  s.cellVoltage.fill(3300);
  DecodeCellVoltages(Bytes({0x0C}), s);
  DecodeCellVoltages({}, s);
  EXPECT_EQ(s.cellVoltage[0], 3300);
}

// Replies that declare more than the record holds stay inside it.
struct ClipCase {
  const char* name;
  // Runs the oversized decode on the record that sits between the guards.
  void (*decode)(PackStatus&);
  // Checks the clipped values that the decode left in the record.
  void (*check)(const PackStatus&);
};

class OversizedReplies : public testing::TestWithParam<ClipCase> {};

TEST_P(OversizedReplies, AreClippedToTheRecord) {
  // The record sits between guards that must not change.
  struct Guarded {
    std::array<uint8_t, 64> before;
    PackStatus status;
    std::array<uint8_t, 64> after;
  } g{};
  g.before.fill(0xA5);
  g.after.fill(0x5A);
  GetParam().decode(g.status);
  GetParam().check(g.status);
  // The fill patterns must survive; a write running past either end of status would show up here.
  for (uint8_t b : g.before) ASSERT_EQ(b, 0xA5);
  for (uint8_t b : g.after) ASSERT_EQ(b, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedReplies,
    testing::Values(
        ClipCase{"FiftyCellVoltages",
                 [](PackStatus& s) { DecodeCellVoltages(std::vector<uint8_t>(100, 0x0C), s); },
                 [](const PackStatus& s) { EXPECT_EQ(s.cellVoltage[31], 0x0C0C); }},
        ClipCase{"CellCountAbove32",
                 [](PackStatus& s) { DecodeBasicInfo(BasicInfo(40, 2), s); },
                 [](const PackStatus& s) {
                   // 40 declared cells are clipped to the record's 32, and ShownCells reports the
                   // same 32.
                   EXPECT_EQ(s.cellCount, 32);
                   EXPECT_EQ(ShownCells(s), 32u);
                 }},
        ClipCase{"TwelveProbes",
                 [](PackStatus& s) { DecodeBasicInfo(BasicInfo(16, 12), s); },
                 [](const PackStatus& s) {
                   // Twelve probes are clipped to eight; the eighth still holds its own value,
                   // 2981 + 7.
                   EXPECT_EQ(s.ntcCount, 8);
                   EXPECT_EQ(s.ntcTemperature[7], 2981 + 7);
                 }},
        ClipCase{"ProbeCountBeyondTheData",
                 [](PackStatus& s) {
                   auto d = BasicInfo(16, 2);
                   d[28] = 255;  // declares 255 probes, carries two
                   // Offset 28 is the probe count.
                   DecodeBasicInfo(d, s);
                 },
                 [](const PackStatus& s) {
                   // The count is clipped to eight even though only two values arrived. Slot 2
                   // keeps the zero from g{}, so nothing was read past the data.
                   EXPECT_EQ(s.ntcCount, 8);
                   EXPECT_EQ(s.ntcTemperature[1], 2982);
                   EXPECT_EQ(s.ntcTemperature[2], 0);
                 }},
        ClipCase{"HardwareTextOf40Bytes",
                 [](PackStatus& s) { DecodeHardwareVersion(std::vector<uint8_t>(40, 'X'), s); },
                 [](const PackStatus& s) {
                   // The first 31 of the 40 bytes are kept.
                   EXPECT_EQ(s.hardwareVersionLength, 31);
                   EXPECT_EQ(HardwareText(s), std::string(31, 'X'));
                 }},
        ClipCase{"ClockOfTenBytes",
                 [](PackStatus& s) { DecodeClock(std::vector<uint8_t>(10, 0x11), s); },
                 [](const PackStatus& s) {
                   // The clock is clipped to its six bytes.
                   EXPECT_EQ(s.clockLength, 6);
                   EXPECT_EQ(s.clock[5], 0x11);
                 }},
        ClipCase{"ShortBasicInfoReadsMissingBytesAsZero",
                 [](PackStatus& s) { DecodeBasicInfo(Bytes({0x14, 0x82, 0xFF}), s); },
                 [](const PackStatus& s) {
                   // Only three bytes: voltage 0x1482 = 5250. The current's missing low byte reads
                   // as zero, giving 0xFF00. The counts beyond the data are zero.
                   EXPECT_EQ(s.totalVoltage, 5250u);
                   EXPECT_EQ(s.current, 0xFF00u);
                   EXPECT_EQ(s.cellCount, 0);
                   EXPECT_EQ(s.ntcCount, 0);
                 }}),
    [](const auto& row) { return std::string(row.param.name); });

// Shorter texts keep their real length. The clock keeps the raw hour byte 0x88; only the display
// masks its flag.
TEST(ShortTexts, HardwareTextAndClockKeepTheirLength) {
  PackStatus s;
  DecodeHardwareVersion(Bytes({'B', 'M', 'S'}), s);
  EXPECT_EQ(HardwareText(s), "BMS");
  DecodeClock(Bytes({0x30, 0x15, 0x88, 0x05, 0x12, 0x26}), s);
  EXPECT_EQ(s.clockLength, 6);
  EXPECT_EQ(s.clock[2], 0x88);
}

// Layout: 0x3A, 0xFF, the count k, a big-endian payload length of 34 bytes per entry, then the
// entries, two zero bytes, and CR LF. Byte i of entry j is j × 16 + i, so each entry can be told
// apart.
std::vector<uint8_t> LegacyReplyWith(uint8_t k, size_t entries) {
  std::vector<uint8_t> r = {0x3A, 0xFF, k, static_cast<uint8_t>((34 * entries) >> 8),
                            static_cast<uint8_t>(34 * entries)};
  for (size_t j = 0; j < entries; ++j) {
    for (size_t i = 0; i < 34; ++i) r.push_back(static_cast<uint8_t>(j * 16 + i));
  }
  r.insert(r.end(), {0, 0, 0x0D, 0x0A});
  return r;
}

// Ten declared entries cap at eight. Entry 7 begins with 7 × 16 = 112, so the entries are taken in
// order. Then k = 5 with a payload of two entries gives 2, and reusing the list shows the count is
// reset.
TEST(LegacyDecode, AtMostEightPacksAndNoMoreThanThePayloadCarries) {
  LegacyPackList list;
  DecodeLegacyReply(LegacyReplyWith(10, 10), list);
  EXPECT_EQ(list.count, 8);
  EXPECT_EQ(list.entries[7].bytes[0], 7 * 16);
  DecodeLegacyReply(LegacyReplyWith(5, 2), list);
  EXPECT_EQ(list.count, 2);
}

// Byte 1 holds the FET bits, with bit 2 the charge MOSFET. Byte 4 is the pack number. Bytes 6 and
// 7 give 0x1482 = 5250. Bytes 32 and 33 give 10.
TEST(LegacyDecode, EntryFieldsAreBigEndianWordsFromOffsetSix) {
  LegacyPackEntry e;
  e.bytes[1] = 0x04;  // bit 2: charge MOSFET on
  e.bytes[4] = 3;
  e.bytes[6] = 0x14;
  e.bytes[7] = 0x82;
  e.bytes[32] = 0x00;
  e.bytes[33] = 0x0A;
  EXPECT_TRUE(e.ChargeFetOn());
  EXPECT_FALSE(e.DischargeFetOn());
  EXPECT_EQ(e.PackNumber(), 3);
  EXPECT_EQ(e.PackVoltage(), 5250);
  EXPECT_EQ(e.Balance(), 10);
}

TEST(ParallelStore, WordsStayInsideBothBuffers) {
  // A read result: 7 bytes of header (length at 5..6) and 6 data bytes.
  const auto result = Bytes({0x44, 0, 0, 0, 60, 0, 6, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  ParallelSummary summary;
  // The three data words land at indexes 2, 3 and 4. Index 5 keeps its zero, so no more words are
  // stored than the length field declares.
  StoreParallelWords(result, 30, summary.header, 2);
  EXPECT_EQ(summary.header[2], 0x1234);
  EXPECT_EQ(summary.header[4], 0x9ABC);
  EXPECT_EQ(summary.header[5], 0);
  StoreParallelWords(result, 30, summary.header, 31);  // only one word fits
  EXPECT_EQ(summary.header[31], 0x1234);
}

}  // namespace
}  // namespace mt
