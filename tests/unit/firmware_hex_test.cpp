// The HEX image loader: record reading, each family's address rules and
// offsets, block counts and checksums, and the files it must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/firmware/chip_family.h"
#include "core/firmware/firmware_messages.h"
#include "core/firmware/hex_image.h"
#include "core/text/text_triple.h"
#include "support/hex_fixture.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using test::Chip;

using test::HexData;
using test::HexLinear;
using test::HexProgram;
using test::HexRecord;
using test::HexSegment;
using test::kHexEnd;
using test::Pattern;

// Returns n copies of value, used to fill record payloads.
std::vector<uint8_t> Bytes(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// Going through unsigned char keeps std::tolower defined for bytes above 127. The LowercaseHex
// case uses this to show that hex digits load in either case.
std::string Lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// One row of the load table: a name used as the test's name, the family number, the file text, and
// the expected outcome and block count.
struct HexCase {
  const char* name;
  Chip family;
  std::string text;
  HexLoadOutcome code;
  uint32_t blocks;  // block count after a successful load
};

// Lets gtest print a failing parameter by its name instead of dumping the file text.
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

std::vector<HexCase> Cases() {
  // Two 16-byte records at 0x0000 and 0x0010 hold 32 bytes, all inside the first 128-byte block,
  // so every accepted case built on them expects 1 block.
  const std::string two = HexData(0x0000, Bytes(16, 1)) + HexData(0x0010, Bytes(16, 2));
  const std::string twoLf = HexData(0x0000, Bytes(16, 1), "\n") + HexData(0x0010, Bytes(16, 2), "\n");
  // A single record at 0x8800, the first address family 1 accepts as its first data record.
  const std::string stm8 = HexData(0x8800, Bytes(16, 1));
  // Worked counts: 0x7800 / 128 = 240 blocks, so a byte at 0x7800 needs block 241. The family 3
  // end 0x0801DFFF gives (0x0801E000 - 0x08004000) / 1024 = 104 blocks. The end 0x0801A001 gives
  // 0x16002 / 1024, which rounds up to 89. The checksums follow the record sum: 02 00 00 04 08 01
  // sum to 0x0F, whose two's complement is F1, so F9 is damaged. Sixteen zero data bytes after 10
  // 00 00 00 need F0, so F1 is damaged. A G among the digits is a bad record instead.
  return {
      // Reading records.
      {"OnlyTheEndRecordHoldsNoData", 0, kHexEnd, HexLoadOutcome::kNoData, 0},
      {"OnlyAddressRecordsHoldNoData", 5, HexLinear(0) + kHexEnd, HexLoadOutcome::kNoData, 0},
      {"CrLfLineEnds", 0, two + kHexEnd, HexLoadOutcome::kDone, 1},
      {"LfLineEndsAsLinuxToolsWriteThem", 0, twoLf + ":00000001FF\n", HexLoadOutcome::kDone, 1},
      {"LowercaseHex", 0, Lowercase(two + kHexEnd), HexLoadOutcome::kDone, 1},
      {"EndRecordWithoutLineEnd", 0, two + ":00000001FF", HexLoadOutcome::kDone, 1},
      {"DataRecordWithCountZeroEndsTheFile", 0, two + HexData(0x0020, {}) + "junk after the end", HexLoadOutcome::kDone, 1},
      {"NothingAfterTheEndRecordIsRead", 0, two + kHexEnd + "junk\r\n", HexLoadOutcome::kDone, 1},
      {"EmptyFile", 0, "", HexLoadOutcome::kBadRecord, 0},
      {"BlankLineBetweenRecords", 0, HexData(0, Bytes(16, 1)) + "\r\n" + HexData(16, Bytes(16, 2)) + kHexEnd,
       HexLoadOutcome::kBadRecord, 0},
      {"CharacterBeforeTheFirstColon", 0, " " + two + kHexEnd, HexLoadOutcome::kBadRecord, 0},
      {"CarriageReturnAloneAsLineEnd", 0, HexData(0, Bytes(16, 1), "\r") + kHexEnd, HexLoadOutcome::kBadRecord, 0},
      {"SpaceAfterTheChecksum", 0, HexData(0, Bytes(16, 1), " \r\n") + kHexEnd, HexLoadOutcome::kBadRecord, 0},
      {"NoEndRecord", 0, two, HexLoadOutcome::kBadRecord, 0},
      {"CutInsideARecord", 0, two + two.substr(0, 20), HexLoadOutcome::kBadRecord, 0},
      {"CutInsideTheChecksum", 0, two.substr(0, two.size() - 3), HexLoadOutcome::kBadRecord, 0},
      {"NonHexDigitInData", 0, ":10000000" + std::string(31, '0') + "G" + "F0\r\n" + kHexEnd, HexLoadOutcome::kBadRecord, 0},
      {"WrongRecordChecksum", 0, ":10000000" + std::string(32, '0') + "F1\r\n" + kHexEnd, HexLoadOutcome::kDamagedRecord, 0},
      {"WrongChecksumOfTheQuotedLinearRecord", 3, ":020000040801F9\r\n" + kHexEnd, HexLoadOutcome::kDamagedRecord, 0},
      {"RightChecksumOfTheLinearRecord", 3, ":020000040801F1\r\n" + kHexEnd, HexLoadOutcome::kNoData, 0},
      {"RecordOf64DataBytes", 0, HexData(0, Bytes(64, 0x11)) + kHexEnd, HexLoadOutcome::kDone, 1},
      {"RecordOf65DataBytes", 0, HexData(0, Bytes(65, 0x11)) + kHexEnd, HexLoadOutcome::kRecordTooLong, 0},
      {"RecordOf255DataBytes", 4, HexData(0, Bytes(255, 0x11)) + kHexEnd, HexLoadOutcome::kRecordTooLong, 0},
      {"LinearRecordWithOneByte", 5, HexRecord(4, 0, {1}) + kHexEnd, HexLoadOutcome::kBadRecord, 0},
      // Family 0 (AVR): every record below 0x8800, the first at 0x0000.
      {"AvrLastByteAt77FF", 0, HexData(0x0000, Bytes(16, 1)) + HexData(0x77F0, Bytes(16, 2)) + kHexEnd, HexLoadOutcome::kDone,
       240},
      {"AvrByteAt7800NeedsBlock241", 0, HexData(0x0000, Bytes(16, 1)) + HexData(0x7800, Bytes(1, 2)) + kHexEnd,
       HexLoadOutcome::kDone, 241},
      {"AvrRecordAt8800AfterValidRecords", 0, two + HexData(0x8800, Bytes(16, 3)) + kHexEnd, HexLoadOutcome::kWrongModel, 0},
      {"AvrFirstRecordNotAtZero", 0, HexData(0x0100, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kWrongModel, 0},
      {"AvrLinearRecordCountsAsFirstRecord", 0, HexLinear(0) + HexData(0x0100, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kDone,
       3},
      // Families 1, 2, 4, 5: the first data record sits at the family's address.
      {"Stm8FirstDataAt8800", 1, stm8 + kHexEnd, HexLoadOutcome::kDone, 1},
      {"Stm8FirstDataAt8000", 1, HexData(0x8000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kWrongModel, 0},
      {"Stm8LinearRecordBeforeFirstDataIsNotChecked", 1, HexLinear(0) + stm8 + kHexEnd, HexLoadOutcome::kDone, 1},
      {"Mv08FirstDataAt9000", 2, HexData(0x9000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kDone, 1},
      {"Mv08FirstDataAt8800", 2, stm8 + kHexEnd, HexLoadOutcome::kWrongModel, 0},
      {"NanoFirstDataAtZero", 4, HexData(0x0000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kDone, 1},
      {"NanoFirstDataAt0100", 4, HexData(0x0100, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kWrongModel, 0},
      {"HcFirstDataAt2000", 5, HexData(0x2000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kDone, 1},
      {"HcFirstDataAtZero", 5, HexData(0x0000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kWrongModel, 0},
      // Compilers write records out of address order: the highest end counts.
      {"Stm8LastRecordLowCountsTheHighestEnd", 1,
       stm8 + HexData(0xF7F0, Bytes(16, 2)) + HexData(0x8810, Bytes(16, 3)) + kHexEnd, HexLoadOutcome::kDone,
       (0xF800 - 0x8800) / 128},
      // Family 3 (STM32) follows the upper address: flash 0x08004000 is offset 0.
      {"Stm32EndsAt0801DFFF", 3,
       HexLinear(0x0800) + HexData(0x4000, Bytes(16, 1)) + HexLinear(0x0801) + HexData(0xDFF0, Bytes(16, 2)) +
           kHexEnd,
       HexLoadOutcome::kDone, 104},
      {"Stm32EndsAt0801A001", 3, HexLinear(0x0801) + HexData(0xA000, Bytes(2, 2)) + kHexEnd, HexLoadOutcome::kDone, 89},
      {"Stm32BelowTheBootLoader", 3, HexLinear(0x0800) + HexData(0x3FF0, Bytes(16, 1)) + kHexEnd,
       HexLoadOutcome::kOutsideArea, 0},
      {"Stm32PastTheWorkingArea", 3, HexLinear(0x0802) + HexData(0x4000, Bytes(16, 1)) + kHexEnd,
       HexLoadOutcome::kOutsideArea, 0},
      {"Stm32SegmentRecordPast64K", 3, HexSegment(0x1000) + HexData(0xDFF0, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kDone,
       104},
      // Family 5 (HC32): 0x2000 is offset 0.
      {"HcUpperAddress2PastTheWorkingArea", 5,
       HexData(0x2000, Bytes(16, 1)) + HexLinear(0x0002) + HexData(0x2000, Bytes(16, 1)) + kHexEnd,
       HexLoadOutcome::kOutsideArea, 0},
      {"HcLowRecordBelowTheBootLoader", 5, HexData(0x2000, Bytes(16, 1)) + HexData(0x1000, Bytes(16, 1)) + kHexEnd,
       HexLoadOutcome::kOutsideArea, 0},
      {"HcFullImage", 5, HexProgram(0x2000, Bytes(0x1D800, 0x5A)), HexLoadOutcome::kDone, 944},
  };
}

// Runs each row of Cases() as its own test.
class HexLoadCase : public testing::TestWithParam<HexCase> {};

TEST_P(HexLoadCase, GivesTheExpectedResultAndBlockCount) {
  const HexCase& c = GetParam();
  HexImage image;
  HexLoadDetail detail;
  // On a wrong outcome, the message shows the detail text the loader built for the outcome it
  // expected.
  ASSERT_EQ(image.LoadText(c.text, c.family, &detail), c.code) << HexLoadDetailText(c.code, detail, kLangEnglish);
  EXPECT_EQ(image.blockCount, c.blocks);
  // A successful load always fills the family's whole image size, whatever part the file covers.
  // Any refusal other than kNoData must name a line from 1 up.
  if (c.code == HexLoadOutcome::kDone) {
    EXPECT_EQ(image.family, static_cast<ChipFamily>(c.family));
    EXPECT_EQ(image.bytes.size(), FindChipFamily(c.family)->imageSize);
  } else if (c.code != HexLoadOutcome::kNoData) {  // a file without data has no line at fault
    EXPECT_GT(detail.line, 0u) << "a refusal points at the line";
  }
}

// The generator turns each row's name into the test's name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, HexLoadCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HexCase>& row) { return std::string(row.param.name); });

// The image bytes at [offset, offset + n).
std::vector<uint8_t> At(const HexImage& image, size_t offset, size_t n) {
  // No bounds check here. The caller checks offset + n against the image size first.
  return {image.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
          image.bytes.begin() + static_cast<std::ptrdiff_t>(offset + n)};
}

// Family 1 maps a 16-bit address a to offset (a - 0x8800) mod 0x10000. For example, 0x0000 behind
// the type-04 record lands at 0x7800, straight after 0xFFFF at 0x77FF. The 0xF800-byte program
// fills exactly 496 blocks of 128, and since a loaded image is the family's size, that is the
// whole image.
TEST(HexLoadOffsets, Stm8RotatesTheAddressSpaceAndIgnoresLinearRecords) {
  // Flash 0x8800..0x17FFF, the part above 0xFFFF with 16-bit addresses
  // 0x0000..0x7FFF behind a type-04 record.
  const auto program = Pattern(0xF800);
  HexImage image;
  ASSERT_EQ(image.LoadText(HexProgram(0x8800, program), Chip(1)), HexLoadOutcome::kDone);
  EXPECT_EQ(image.blockCount, 496u);
  EXPECT_EQ(image.bytes, program);
  EXPECT_TRUE(image.FitsChip());
}

TEST(HexLoadOffsets, Stm8DataBelow8800AfterTheFirstRecordPushesPastTheChip) {
  HexImage image;
  // Data at 0x8000 to 0x87FF written after the first record rotates to offsets 0xF800 to 0xFFFF.
  // The count becomes 0x10000 / 128 = 512 blocks, past the 496 of the image, so FitsChip is false.
  const auto low = Pattern(0x800, 3);
  std::string text = HexData(0x8800, Bytes(16, 1));
  // The loop copies the 2048-byte pattern 16 bytes per record, each taken from the pattern at the
  // record's distance from 0x8000.
  for (uint16_t a = 0x8000; a < 0x8800; a = static_cast<uint16_t>(a + 16)) {
    text += HexData(a, std::vector<uint8_t>(low.begin() + (a - 0x8000), low.begin() + (a - 0x8000 + 16)));
  }
  ASSERT_EQ(image.LoadText(text + kHexEnd, Chip(1)), HexLoadOutcome::kDone);
  EXPECT_EQ(image.blockCount, 512u);  // offsets 0xF800..0xFFFF
  EXPECT_FALSE(image.FitsChip());
}

TEST(HexLoadOffsets, UpperAddressRecordsPlaceStm32AndHcData) {
  struct Row {
    const char* name;
    Chip family;
    std::string prefix;
    uint16_t address;
    size_t offset;
  };
  // Segment 0x1000 lands where linear 0x0801 does: 0x08010000 - 0x08004000 = 0xC000. For family 5,
  // linear 0x0001 gives 0x10000 - 0x2000 = 0xE000.
  const Row rows[] = {
      {"stm32 linear 0x0801", 3, HexLinear(0x0801), 0x0000, 0xC000},
      {"stm32 segment 0x1000", 3, HexSegment(0x1000), 0x0000, 0xC000},
      {"stm32 linear 0x0800", 3, HexLinear(0x0800), 0x4000, 0x0000},
      // Past 0x0801FFFF the image goes on (beyond the chip), never back over 0x0801xxxx.
      {"stm32 linear 0x0802", 3, HexLinear(0x0802), 0x0000, 0x1C000},
      {"hc linear 0x0001", 5, HexLinear(0x0001), 0x0000, 0xE000},
      {"hc segment 0x1000", 5, HexSegment(0x1000), 0x0000, 0xE000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto data = Pattern(16, 11);
    // Family 5 refuses a first data record anywhere but 0x2000, so its rows start with 16 bytes of
    // 0xEE there.
    const std::string first = r.family == 5 ? HexData(0x2000, Bytes(16, 0xEE)) : "";
    HexImage image;
    ASSERT_EQ(image.LoadText(first + r.prefix + HexData(r.address, data) + kHexEnd, r.family), HexLoadOutcome::kDone);
    // Offset 0x1C000 lies past the 104 × 1024 = 0x1A000 family 3 image, so those bytes cannot be
    // read back. The block count is still checked for them.
    if (r.offset + 16 <= image.bytes.size()) {
      EXPECT_EQ(At(image, r.offset, 16), data);
    }
    // The count is the offset past the data, rounded up to whole blocks. For example, family 3 at
    // 0xC000 gives (0xC000 + 16 + 1023) / 1024 = 49, and family 5 at 0xE000 gives (0xE000 + 16 +
    // 127) / 128 = 449.
    EXPECT_EQ(image.blockCount, (r.offset + 16 + FindChipFamily(r.family)->blockSize - 1) /
                                    FindChipFamily(r.family)->blockSize);
  }
}

TEST(HexLoadImage, UnusedFlashTakesTheFamilysFillAndBlocksTheirChecksums) {
  struct Row {
    Chip family;
    std::string text;
    uint8_t fill;
  };
  // One data byte of the fill value at the family's first address: the
  // rest of the image is the fill too.
  const auto oneByte = [](Chip f, uint8_t fill) { return test::HexProgram(test::kFamilyFlashStart[f], {fill}); };
  // Families 0, 4 and 5 fill unused flash with 0xFF, and families 1, 2 and 3 with 0x00. A single
  // byte equal to the fill therefore leaves the whole image at that value.
  const Row rows[] = {
      {0, oneByte(0, 0xFF), 0xFF}, {1, oneByte(1, 0x00), 0x00}, {2, oneByte(2, 0x00), 0x00},
      {3, oneByte(3, 0x00), 0x00}, {4, oneByte(4, 0xFF), 0xFF}, {5, oneByte(5, 0xFF), 0xFF},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.family);
    const ChipFamilyInfo& info = *FindChipFamily(r.family);
    HexImage image;
    ASSERT_EQ(image.LoadText(r.text, r.family), HexLoadOutcome::kDone);
    EXPECT_EQ(image.bytes, Bytes(info.imageSize, r.fill));
    // Family 3 keeps no per-block checksums. Every other family keeps one for each of its maximum
    // blocks, written data or not.
    if (r.family == 3) {
      EXPECT_TRUE(image.blockChecksums.empty());
    } else {
      ASSERT_EQ(image.blockChecksums.size(), info.maxBlocks);
      // 128 x 0xFF sums to 0x7F80: checksum 0x8080. 128 x 0x00 sums to 0: 0x10000.
      EXPECT_EQ(image.blockChecksums[0], r.fill == 0xFF ? 0x8080u : 0x10000u);
    }
  }
}

// Each block's byte sum plus its checksum is 0 modulo 0x10000. The checksum stays within 1 to
// 0x10000, so an all-zero block gets 0x10000 rather than 0. The 300 pattern bytes cover blocks 0
// and 1 and part of block 2, whose rest is fill.
TEST(HexLoadImage, BlockChecksumsFollowTheData) {
  const auto program = Pattern(300, 5);
  HexImage image;
  ASSERT_EQ(image.LoadText(HexProgram(0, program), Chip(0)), HexLoadOutcome::kDone);
  for (size_t b = 0; b < 3; ++b) {
    uint32_t sum = 0;
    for (size_t i = 0; i < 128; ++i) sum += image.bytes[b * 128 + i];
    EXPECT_EQ((sum + image.blockChecksums[b]) & 0xFFFF, 0u) << "block " << b;
    EXPECT_GE(image.blockChecksums[b], 1u);
    EXPECT_LE(image.blockChecksums[b], 0x10000u);
  }
}

// 300 bytes need ceil(300 / 128) = 3 blocks. The text cut after one record is a bad record. Family
// 4 refuses a first record at 0x100 as the wrong model. Neither failure touches the bytes,
// checksums, count or family of the last good image.
TEST(HexLoadImage, FailedLoadKeepsTheLastGoodImage) {
  HexImage image;
  const auto program = Pattern(300, 9);
  ASSERT_EQ(image.LoadText(HexProgram(0, program), Chip(0)), HexLoadOutcome::kDone);
  const HexImage before = image;
  EXPECT_EQ(image.LoadText(HexData(0, Bytes(16, 0)) + "garbage", Chip(0)), HexLoadOutcome::kBadRecord);
  EXPECT_EQ(image.LoadText(HexData(0x100, Bytes(16, 0)) + kHexEnd, Chip(4)), HexLoadOutcome::kWrongModel);
  EXPECT_EQ(image.bytes, before.bytes);
  EXPECT_EQ(image.blockChecksums, before.blockChecksums);
  EXPECT_EQ(image.blockCount, 3u);
  EXPECT_EQ(image.family, ChipFamily::kAvr);
}

TEST(HexLoadImage, UnknownFamilyIsRefused) {
  HexImage image;
  EXPECT_EQ(image.LoadText(kHexEnd, Chip(6)), HexLoadOutcome::kUnknownFamily);
  // Neither 6 nor -1 is in the family table, and a refusal on a fresh image leaves nothing that
  // fits a chip.
  EXPECT_EQ(image.LoadText(kHexEnd, static_cast<ChipFamily>(-1)), HexLoadOutcome::kUnknownFamily);
  EXPECT_FALSE(image.FitsChip());
}

TEST(HexLoadFile, ReadsFromDiskAndRefusesWhatCannotBeOpened) {
  test::TempDir dir;
  const std::string path = dir.File("program.hex");
  const auto program = Pattern(0x7800, 2);
  // Writing the file in binary keeps HexProgram's line ends as they are.
  std::ofstream(path, std::ios::binary) << HexProgram(0, program);
  HexImage image;
  ASSERT_EQ(image.Load(path, Chip(0)), HexLoadOutcome::kDone);
  EXPECT_EQ(image.bytes, program);
  EXPECT_EQ(image.blockCount, 240u);
  EXPECT_EQ(image.Load(dir.File("missing.hex"), Chip(0)), HexLoadOutcome::kCannotOpen);
  // A directory cannot be opened as a HEX file either. Neither failed open changes the 240 blocks
  // from the earlier load.
  EXPECT_EQ(image.Load(dir.Path(), Chip(0)), HexLoadOutcome::kCannotOpen);
  EXPECT_EQ(image.blockCount, 240u);
}

TEST(HexLoadFile, HugeFilesLoadOrFailWithoutTrouble) {
  test::TempDir dir;
  // 4 MB of valid records that write the same flash over and over.
  const std::string pass = HexProgram(0, Pattern(0x7800, 4));
  // Drops the last kHexEnd.size() characters, the end record, so the repeated copies do not end
  // the file early. Reading stops at the first end record.
  const std::string body = pass.substr(0, pass.size() - kHexEnd.size());
  std::string text;
  while (text.size() < 4'000'000) text += body;
  std::ofstream(dir.File("huge.hex"), std::ios::binary) << text << kHexEnd;
  // A record followed by 4 MB of digits on the same line.
  std::ofstream(dir.File("junk.hex"), std::ios::binary)
      << HexData(0, Bytes(16, 0), "") << std::string(4'000'000, '0') << "\r\n";
  HexImage image;
  EXPECT_EQ(image.Load(dir.File("huge.hex"), Chip(0)), HexLoadOutcome::kDone);
  EXPECT_EQ(image.blockCount, 240u);
  HexLoadDetail detail;
  EXPECT_EQ(image.Load(dir.File("junk.hex"), Chip(0), &detail), HexLoadOutcome::kBadRecord);
  EXPECT_EQ(detail.line, 1u);
}

TEST(HexLoadDetail, PointsAtTheLineAndSaysWhatIsWrong) {
  struct Row {
    std::string text;
    HexLoadOutcome code;
    const char* english;
    // Rows leave family 0 unless they name another.
    Chip family = 0;
  };
  // Record checksum: 10 + 10 for the count and address, with zero data, sums to 0x20, so E0 is
  // required. Upper addresses print without leading zeros: 0x08003FF0 shows as 0x8003FF0. Segment
  // 0x2000 plus 0x2000 is 0x22000.
  const Row rows[] = {
      {HexData(0, Bytes(16, 1)) + ":10001000" + std::string(32, '0') + "00\r\n" + kHexEnd, HexLoadOutcome::kDamagedRecord,
       "line 2: record checksum 00, should be E0"},
      {HexData(0, Bytes(16, 1)) + "\r\n", HexLoadOutcome::kBadRecord, "line 2: found character 0x0D"},
      // A blank line in a file with LF line ends is line 2, not the line after it.
      {HexData(0, Bytes(16, 1), "\n") + "\n" + HexData(16, Bytes(16, 1), "\n"), HexLoadOutcome::kBadRecord,
       "line 2: found character 0x0A"},
      {HexData(0, Bytes(16, 1), "\n") + HexData(16, Bytes(16, 1), "\n") + "x", HexLoadOutcome::kBadRecord,
       "line 3: found character 0x78"},
      {HexData(0, Bytes(16, 1)), HexLoadOutcome::kBadRecord, "line 2: the file ends early"},
      {HexData(0, Bytes(16, 1), "\n"), HexLoadOutcome::kBadRecord, "line 2: the file ends early"},
      {HexData(0, Bytes(16, 1)) + HexData(0x8800, Bytes(4, 1)) + kHexEnd, HexLoadOutcome::kWrongModel,
       "line 2: address 0x8800; 1.AVR files start at address 0x0000 and stay below 0x8800"},
      // The wrong-address refusal names what the chosen family expects.
      {HexData(0x8000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kWrongModel,
       "line 1: address 0x8000; 2.STM8 files start at address 0x8800", 1},
      {HexData(0, Bytes(70, 1)) + kHexEnd, HexLoadOutcome::kRecordTooLong, "line 1: 70 data bytes"},
      // Addresses as the file gives them, upper part included.
      {HexLinear(0x0800) + HexData(0x3FF0, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kOutsideArea, "line 2: address 0x8003FF0", 3},
      {HexLinear(0x0802) + HexData(0x4000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kOutsideArea, "line 2: address 0x8024000", 3},
      {HexData(0x2000, Bytes(16, 1)) + HexSegment(0x2000) + HexData(0x2000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kOutsideArea,
       "line 3: address 0x22000", 5},
      {HexLinear(0x0001) + HexData(0x0000, Bytes(16, 1)) + kHexEnd, HexLoadOutcome::kWrongModel,
       "line 2: address 0x10000; 6.HC32L072 files start at address 0x2000", 5},
  };
  for (const Row& r : rows) {
    HexImage image;
    HexLoadDetail detail;
    ASSERT_EQ(image.LoadText(r.text, r.family, &detail), r.code) << r.english;
    EXPECT_EQ(HexLoadDetailText(r.code, detail, kLangEnglish), r.english);
  }
}

// What the dialog and bmsctl show once a file is loaded, before anything is
// sent: blocks against the chip's maximum, the data's address range as the
// file gives it, and the bytes the download sends.
TEST(HexImageSummary, NamesBlocksAddressRangeAndSize) {
  struct Row {
    const char* name;
    Chip family;
    std::string text;
    const char* english;
  };
  // Records out of order: the highest end is 0x040F, so 0x410 / 128 rounds up to 9 blocks, and 9 ×
  // 128 = 1152 bytes to send. The data bytes are 16 + 16 + 4 = 36. Past the chip, 241 × 128 =
  // 30848 bytes.
  const Row rows[] = {
      {"AvrTwoRecordsOneBlock", 0, HexData(0x0000, Bytes(16, 1)) + HexData(0x0010, Bytes(16, 2)) + kHexEnd,
       "1 of 240 blocks, addresses 0x0000-0x001F, 32 data bytes, 128 bytes to send"},
      {"RecordsOutOfOrder", 0, HexData(0x0000, Bytes(16, 1)) + HexData(0x0400, Bytes(16, 2)) + HexData(0x0100, Bytes(4, 3)) + kHexEnd,
       "9 of 240 blocks, addresses 0x0000-0x040F, 36 data bytes, 1152 bytes to send"},
      {"Stm32WithUpperAddress", 3, HexLinear(0x0800) + HexData(0x4000, Bytes(16, 1)) + kHexEnd,
       "1 of 104 blocks, addresses 0x8004000-0x800400F, 16 data bytes, 1024 bytes to send"},
      {"AvrPastTheChip", 0, HexData(0x0000, Bytes(16, 1)) + HexData(0x7800, Bytes(1, 2)) + kHexEnd,
       "241 of 240 blocks, addresses 0x0000-0x7800, 17 data bytes, 30848 bytes to send"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HexImage image;
    ASSERT_EQ(image.LoadText(r.text, r.family), HexLoadOutcome::kDone);
    EXPECT_EQ(HexImageSummary(image, kLangEnglish), r.english);
    // Only the English text is pinned down. The simplified Chinese summary must simply not be
    // empty.
    EXPECT_FALSE(HexImageSummary(image, kLangSimplified).empty());
  }
  // A default HexImage has no blocks, and its summary is empty.
  EXPECT_EQ(HexImageSummary(HexImage{}, kLangEnglish), "") << "nothing loaded, nothing to summarise";
}

TEST(FirmwareMessages, EveryResultHasItsTextInEachLanguage) {
  struct Row {
    HexLoadOutcome code;
    const char* zhCN;
    const char* en;
  };
  using H = HexLoadOutcome;
  const Row load[] = {
      {H::kCannotOpen, "打开文件错误!", "Cannot open the file!"},
      {H::kBadRecord, "读取文件错误!", "Cannot read the file!"},
      {H::kWrongModel, "文件与选中型号不对应!", "The file does not fit the chip chosen: choose the right chip or file."},
      {H::kDamagedRecord, "文件已损坏(记录校验和错误)!", "The file is damaged (a record checksum is wrong)!"},
      {H::kOutsideArea, "文件数据超出芯片存储范围!", "The file holds data outside the chip's memory!"},
      {H::kRecordTooLong, "文件记录过长(超过64个数据字节)!", "The file has a record longer than 64 data bytes!"},
      {H::kNoData, "文件中没有数据，无可下载!请选择固件HEX文件",
       "The file holds no data, so there is nothing to download! Please select the firmware HEX file"},
      {H::kUnknownFamily, "其他错误，文件无法载入!", "The file could not be loaded (another error)!"},
  };
  // Traditional Chinese texts are only checked for being present.
  for (const Row& r : load) {
    EXPECT_EQ(HexLoadMessage(r.code, kLangSimplified), r.zhCN);
    EXPECT_EQ(HexLoadMessage(r.code, kLangEnglish), r.en);
    EXPECT_FALSE(HexLoadMessage(r.code, kLangTraditional).empty());
  }
  EXPECT_EQ(TooManyBlocksMessage(kLangEnglish),
            "The file does not match the chip. Please select the correct file or chip");
  EXPECT_EQ(TooManyBlocksMessage(kLangTraditional), "檔案與晶片不符合，請選擇正確檔案或者晶片");
  struct DownloadRow {
    DownloadOutcome outcome;
    int code;  // the dialog's number
    const char* zhCN;
    const char* en;
  };
  // kBlockFailed and kHandshakeFailed share the dialog's code 2 and the same text.
  const DownloadRow download[] = {
      {DownloadOutcome::kDone, 0, "升级成功!", "Upgrade done!"},
      {DownloadOutcome::kPortError, 1, "打开串口失败!请检查串口设置和连线。",
       "Cannot open the port! Check the port settings and the cable."},
      {DownloadOutcome::kBlockFailed, 2, "升级失败，请重试!", "The upgrade failed. Please try again!"},
      {DownloadOutcome::kHandshakeFailed, 2, "升级失败，请重试!", "The upgrade failed. Please try again!"},
      {DownloadOutcome::kUnsupported, 3, "目前不支持该芯片类型，请选择其他芯片类型!",
       "This chip type is not supported. Choose another chip type!"},
      {DownloadOutcome::kCancelled, 4, "下载已取消：板子停留在引导程序中，请重新开始下载",
       "Download cancelled: the board stays in its boot loader; start the download again"},
      {DownloadOutcome::kPortBusy, 5, "通讯端口被占用，请稍后重试.",
       "The communication port is occupied. Please try again later."},
  };
  for (const DownloadRow& r : download) {
    EXPECT_EQ(DownloadCode(r.outcome), r.code);
    EXPECT_EQ(DownloadOutcomeMessage(r.outcome, kLangSimplified), r.zhCN);
    EXPECT_EQ(DownloadOutcomeMessage(r.outcome, kLangEnglish), r.en);
  }
  EXPECT_EQ(DownloadOutcomeMessage(DownloadOutcome::kDone, kLangTraditional), "陞級成功!");
  // A failed download says where and why after its outcome.
  const DownloadResult refused{DownloadOutcome::kBlockFailed, {TransactionError::kErrorStatus, 12}};
  EXPECT_EQ(DownloadResultMessage(refused, kLangEnglish),
            "The upgrade failed. Please try again! (block 12: the board answered with its error status)");
}

TEST(ChipFamilyTable, SizesAgreeAndLabelsMatchTheChipList) {
  const char* labels[] = {"1.AVR", "2.STM8", "3.STM8(MV08K310专用)", "4.STM32(103RC)", "5.NANO100SD3BN", "6.HC32L072"};
  ASSERT_EQ(ChipFamilies().size(), 6u);
  for (const auto& f : ChipFamilies()) {
    // blockSize × maxBlocks must equal imageSize. For example, 240 × 128 = 30720 and 104 × 1024 =
    // 106496.
    EXPECT_EQ(f.blockSize * f.maxBlocks, f.imageSize) << f.label;
    EXPECT_STREQ(f.label, labels[ChipFamilyIndex(f.index)]);
    EXPECT_LE(f.imageSize, kHexWorkingArea);
  }
  // Only families 0 to 5 exist, so looking up 6 gives nullptr.
  EXPECT_EQ(FindChipFamily(static_cast<ChipFamily>(6)), nullptr);
  // 38400 sits at index 2 of the boot baud list, while 57600 is not in it.
  EXPECT_EQ(BootBaudIndex(38400), 2);
  EXPECT_FALSE(BootBaudIndex(57600).has_value());
}

}  // namespace
}  // namespace mt
