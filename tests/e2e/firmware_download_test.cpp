// Both boot-loader downloads end to end: the real SerialPort on a pty with
// the simulated board's boot loader on the other side. Images are small and
// the line unpaced, except where size is the point.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "core/comm/frame.h"
#include "core/comm/port_busy.h"
#include "core/comm/port_session.h"
#include "core/comm/serial_port.h"
#include "core/firmware/boot_download.h"
#include "core/firmware/hex_image.h"
#include "support/hex_fixture.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using test::Chip;

using test::kFamilyFlashStart;

HexImage SmallImage(Chip family, uint32_t blocks, uint32_t seed = 21) {
  const auto program = test::Pattern(blocks * FindChipFamily(family)->blockSize, seed);
  HexImage image;
  EXPECT_EQ(image.LoadText(test::HexProgram(kFamilyFlashStart[family], program), family), HexLoadOutcome::kDone);
  EXPECT_EQ(image.blockCount, blocks);
  return image;
}

enum class Worker { kByFamily, kSum, kCrc };

struct DownloadRun {
  DownloadOutcome result;
  std::vector<int> progress;
  bool receivedImage = false;
  std::vector<uint8_t> received;  // what the board wrote to its image file
  bool portFreeAfter = false;
  bool portClosedAfter = false;
  int enterWrites = 0;  // enter-boot-loader writes the board accepted
  std::vector<sim::SeenFrame> frames;  // every frame the board saw, with the line it came on
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DownloadRun RunDownload(sim::SimOptions options, const HexImage& image, Chip family,
                        Worker worker = Worker::kByFamily, const std::string& portOverride = "",
                        int linkParity = 0, int cancelAtPercent = -1) {
  test::TempDir dir;
  options.firmware.imageOut = dir.File("received.bin");
  options.recordFrames = true;
  auto board = test::StartBoard(options);
  DownloadRequest request;
  request.link = test::LinkTo(*board);
  request.link.parityIndex = linkParity;
  if (!portOverride.empty()) request.link.portName = portOverride;
  request.address = options.address;
  request.family = family;
  request.bootBaud = options.firmware.bootBaud ? options.firmware.bootBaud : 38400;  // a paced board sets the boot loader's speed

  DownloadRun run;
  CancelToken cancel;
  const auto progress = [&](int percent) {
    run.progress.push_back(percent);
    if (cancelAtPercent >= 0 && percent >= cancelAtPercent) cancel.Cancel();
  };
  if (worker == Worker::kByFamily) {
    run.result = BootDownload(request, image, {&cancel, progress, {}}).outcome;
  } else {
    // One protocol forced, whatever the family: over a session of the test's own.
    PortSession session;
    EXPECT_EQ(session.Open(request.link, 0, nullptr, StopBitsChoice::kConfigured), SessionOpen::kOpen);
    run.result = worker == Worker::kSum
                     ? SumBootDownload(session.Link(), session.Line(), request, image, progress, &cancel).outcome
                     : CrcBootDownload(session.Link(), session.Line(), request, image, progress, &cancel).outcome;
  }
  run.portFreeAfter = IsPortFree();
  SerialPort probe;
  run.portClosedAfter = probe.Open(board->SlavePath(), 9600, kOneStopBit);
  probe.Close();
  board->Stop();  // the board is done writing
  run.frames = board->Bus().FramesSeen();
  if (const auto* b = board->Bus().Board(options.address)) {
    for (const auto& [reg, data] : b->writes) {
      if (reg == 0x02 && data == std::vector<uint8_t>{0x4D, 0x71}) ++run.enterWrites;
    }
  }
  std::ifstream probeFile(options.firmware.imageOut);
  run.receivedImage = probeFile.good();
  if (run.receivedImage) run.received = ReadFile(options.firmware.imageOut);
  return run;
}

sim::SimOptions Board(Chip family) {
  sim::SimOptions o;
  o.firmware.chip = family;
  o.firmware.bootBaud = 0;  // unpaced: these tests are about bytes, not time
  return o;
}

std::vector<uint8_t> Sent(const HexImage& image) {
  const size_t n = static_cast<size_t>(image.blockCount) * FindChipFamily(image.family)->blockSize;
  return {image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The boot-loader packets in the order the board sees them, one character
// per packet: its command (':' handshake or status query, '0'..'4' block
// header and quarters, ';' end), each packet of its protocol's size.
std::string Commands(const std::vector<sim::SeenFrame>& frames, Chip family) {
  std::string out;
  for (const auto& f : frames) {
    if (f.bytes[0] != 0xBB) continue;
    const char command = static_cast<char>(f.bytes[1]);
    size_t size = 38;  // every sum-checked packet, and the CRC end packet
    if (family >= 3 && command == ':') size = 7;
    if (family >= 3 && command >= '0' && command <= '3') size = family == 3 ? 264 : 136;
    EXPECT_EQ(f.bytes.size(), size) << "packet " << command;
    out += command;
  }
  return out;
}

// The line as the board saw it: the enter-boot-loader writes, ten bytes each
// to the device address, at the link's speed; every boot-loader packet at the
// boot loader's. (A pty keeps no parity, so the parity switches around the
// CRC boot loader's enter writes cannot be seen here.)
void ExpectLineSpeeds(const DownloadRun& run, uint8_t address) {
  for (const auto& f : run.frames) {
    if (f.bytes[0] == 0xDD) {
      EXPECT_EQ(f.bytes, BuildWordWriteRequest(address, 0x02, 0x4D71));
      EXPECT_EQ(f.line.baud, 9600u) << "enter-boot-loader write";
    } else {
      EXPECT_EQ(f.bytes[0], 0xBB);
      EXPECT_EQ(f.line.baud, 38400u) << "boot-loader packet " << static_cast<char>(f.bytes[1]);
    }
  }
}

class EveryFamily : public testing::TestWithParam<Chip> {};

TEST_P(EveryFamily, ImageArrivesByteForByte) {
  const Chip family = GetParam();
  const HexImage image = SmallImage(family, family == 3 ? 2 : 3);
  const DownloadRun run = RunDownload(Board(family), image, family);
  EXPECT_EQ(run.result, DownloadOutcome::kDone);
  EXPECT_TRUE(run.receivedImage);
  EXPECT_EQ(run.received, Sent(image));
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress.front(), 0);
  EXPECT_EQ(run.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
  EXPECT_EQ(run.enterWrites, 2) << "the enter-boot-loader write goes out twice";
  EXPECT_TRUE(run.portFreeAfter);
  EXPECT_TRUE(run.portClosedAfter);
  ExpectLineSpeeds(run, 0);
  // Handshake, each block (sum-checked: header, four quarters, status query;
  // STM32: four quarters; NANO, HC32: one packet), two end packets.
  const char* const kPackets[] = {":01234:01234:01234:;;", ":01234:01234:01234:;;", ":01234:01234:01234:;;",
                                  ":01230123;;",           ":000;;",                ":000;;"};
  EXPECT_EQ(Commands(run.frames, family), kPackets[family]);
}

std::string FamilyName(const testing::TestParamInfo<Chip>& row) {
  static const char* const kNames[] = {"Avr", "Stm8", "Mv08", "Stm32", "Nano", "Hc32"};
  return kNames[row.param];
}

INSTANTIATE_TEST_SUITE_P(Downloads, EveryFamily, testing::Values(Chip(0), Chip(1), Chip(2), Chip(3), Chip(4), Chip(5)), FamilyName);

struct FaultCase {
  const char* name;
  Chip family;
  std::function<void(sim::SimOptions&)> fault;
  DownloadOutcome result;
  const char* packets;  // the boot-loader packets the board sees (see Commands)
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::vector<FaultCase> FaultCases() {
  return {
      {"SumNeverAnswersTheHandshake", 0, [](sim::SimOptions& o) { o.firmware.silentHandshake = true; }, DownloadOutcome::kHandshakeFailed,
       ":::"},
      {"CrcNeverAnswersTheHandshake", 4, [](sim::SimOptions& o) { o.firmware.silentHandshake = true; }, DownloadOutcome::kHandshakeFailed,
       ":::"},
      {"SumHandshakeRefused", 1, [](sim::SimOptions& o) { o.firmware.handshakeStatus = 1; }, DownloadOutcome::kHandshakeFailed, ":::"},
      {"CrcHandshakeOfAnyContentIsReady", 5, [](sim::SimOptions& o) { o.firmware.handshakeStatus = 0x5A; },
       DownloadOutcome::kDone, ":000;;"},
      {"SumHalfAHandshakeReply", 2, [](sim::SimOptions& o) { o.firmware.halfReplyFrom = 0; }, DownloadOutcome::kHandshakeFailed, ":::"},
      // Three queries without a whole answer fail an attempt; three attempts the download.
      {"SumHalfAStatusReply", 0, [](sim::SimOptions& o) { o.firmware.halfReplyFrom = 1; }, DownloadOutcome::kBlockFailed,
       ":01234:::01234:::01234:::"},
      {"CrcHalfABlockReply", 4, [](sim::SimOptions& o) { o.firmware.halfReplyFrom = 1; }, DownloadOutcome::kBlockFailed, ":000"},
      // A refused block goes again in full.
      {"SumRejectsABlockOnce", 1, [](sim::SimOptions& o) { o.firmware.rejectBlock = 1; }, DownloadOutcome::kDone,
       ":01234:01234:01234:01234:;;"},
      {"CrcRejectsAStm32BlockOnce", 3, [](sim::SimOptions& o) { o.firmware.rejectBlock = 1; }, DownloadOutcome::kDone,
       ":012301230123;;"},
      {"SumRejectsABlockThreeTimes", 2,
       [](sim::SimOptions& o) {
         o.firmware.rejectBlock = 1;
         o.firmware.rejectAlways = true;
       },
       DownloadOutcome::kBlockFailed, ":01234:01234:01234:01234:"},
      {"CrcRejectsABlockThreeTimes", 5,
       [](sim::SimOptions& o) {
         o.firmware.rejectBlock = 0;
         o.firmware.rejectAlways = true;
       },
       DownloadOutcome::kBlockFailed, ":000"},
      {"SumGoesSilentMidDownload", 0, [](sim::SimOptions& o) { o.firmware.silentAfterBlocks = 1; }, DownloadOutcome::kBlockFailed,
       ":01234:01234:::01234:::01234:::"},
      {"CrcGoesSilentMidDownload", 4, [](sim::SimOptions& o) { o.firmware.silentAfterBlocks = 1; }, DownloadOutcome::kBlockFailed,
       ":0000"},
  };
}

class DownloadFault : public testing::TestWithParam<FaultCase> {};

TEST_P(DownloadFault, EndsWithItsResultThePortClosedAndTheFlagFree) {
  const FaultCase& c = GetParam();
  sim::SimOptions options = Board(c.family);
  c.fault(options);
  const HexImage image = SmallImage(c.family, c.family == 3 ? 2 : 3);
  const DownloadRun run = RunDownload(options, image, c.family);
  EXPECT_EQ(run.result, c.result);
  EXPECT_TRUE(run.portFreeAfter);
  EXPECT_TRUE(run.portClosedAfter);
  EXPECT_EQ(Commands(run.frames, c.family), c.packets);
  ExpectLineSpeeds(run, 0);
  if (c.result == DownloadOutcome::kDone) {
    EXPECT_EQ(run.received, Sent(image));
    EXPECT_EQ(run.progress.back(), 100);
  } else {
    EXPECT_FALSE(run.receivedImage) << "the board never saw the end of the download";
    EXPECT_NE(run.progress.back(), 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadFault, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

TEST(DownloadPort, PortThatCannotBeOpenedGivesCode1) {
  const HexImage image = SmallImage(0, 1);
  const DownloadRun missing = RunDownload(Board(0), image, 0, Worker::kByFamily, "/dev/mt-no-such-port");
  EXPECT_EQ(missing.result, DownloadOutcome::kPortError);
  EXPECT_EQ(missing.progress, std::vector<int>{0});
  EXPECT_TRUE(missing.portFreeAfter);
  EXPECT_EQ(missing.enterWrites, 0);
}

TEST(DownloadPort, PortHeldByAnotherProgramGivesCode1) {
  const HexImage image = SmallImage(4, 1);
  auto board = test::StartBoard(Board(4));
  SerialPort holder;
  ASSERT_TRUE(holder.Open(board->SlavePath(), 9600, kOneStopBit));
  DownloadRequest request;
  request.link = test::LinkTo(*board);
  request.family = Chip(4);
  EXPECT_EQ(BootDownload(request, image).outcome, DownloadOutcome::kPortError);
  EXPECT_TRUE(IsPortFree());
  EXPECT_EQ(board->Bus().RegisterRequests(), 0) << "nothing is sent";
}

TEST(DownloadPort, WorkerWithoutAProcedureForTheFamilyGivesCode3) {
  // The board's boot loader speaks the worker's protocol; the family is the other protocol's.
  const DownloadRun sum = RunDownload(Board(0), SmallImage(4, 2), 4, Worker::kSum);
  EXPECT_EQ(sum.result, DownloadOutcome::kUnsupported);
  EXPECT_TRUE(sum.portFreeAfter);
  EXPECT_TRUE(sum.portClosedAfter);
  const DownloadRun crc = RunDownload(Board(4), SmallImage(1, 2), 1, Worker::kCrc);
  EXPECT_EQ(crc.result, DownloadOutcome::kUnsupported);
  EXPECT_TRUE(crc.portFreeAfter);
  EXPECT_TRUE(crc.portClosedAfter);

  DownloadRequest request;
  request.family = Chip(9);
  EXPECT_EQ(BootDownload(request, HexImage{}).outcome, DownloadOutcome::kUnsupported);
  EXPECT_TRUE(IsPortFree());
}

TEST(DownloadPort, ImageThatDoesNotHoldItsBlocksIsNotSent) {
  HexImage image = SmallImage(0, 2);
  image.blockCount = 241;  // more than the image holds
  const DownloadRun run = RunDownload(Board(0), image, 0);
  EXPECT_EQ(run.result, DownloadOutcome::kFailed);
  EXPECT_EQ(run.enterWrites, 0);
  EXPECT_TRUE(run.portFreeAfter);
}

TEST(DownloadHandshake, EnterWriteGoesToTheDeviceAddressTwicePerAttempt) {
  sim::SimOptions options = Board(0);
  options.address = 1;
  options.firmware.silentHandshake = true;
  const DownloadRun run = RunDownload(options, SmallImage(0, 1), 0);
  EXPECT_EQ(run.result, DownloadOutcome::kHandshakeFailed);
  EXPECT_EQ(run.enterWrites, 6) << "three handshake attempts, two writes each, to address 1";
  ExpectLineSpeeds(run, 1);
}

TEST(DownloadProgress, TwoHundredFortyBlocksCountUpByIntegerPercent) {
  // The CRC protocol has no pauses between blocks, so a full-size image stays quick.
  const HexImage image = SmallImage(4, 240);
  const DownloadRun run = RunDownload(Board(4), image, 4);
  ASSERT_EQ(run.result, DownloadOutcome::kDone);
  std::vector<int> expected = {0};
  for (int b = 0; b < 240; ++b) expected.push_back(100 * b / 240);
  expected.push_back(100);
  EXPECT_EQ(run.progress, expected);
  EXPECT_EQ(std::vector<int>(run.progress.begin() + 1, run.progress.begin() + 5), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(run.received, Sent(image));
}

TEST(DownloadTiming, SumStatusAnswersFitTheirWindowAtTheSlowestBootSpeed) {
  // At 9600 baud a 38-byte status query takes 40 ms on the wire and the
  // answer must come within 50 ms of the query leaving the port. The board
  // paces at the boot loader's speed; every block must be accepted first time.
  sim::SimOptions options = Board(1);
  options.firmware.bootBaud = 9600;
  const HexImage image = SmallImage(1, 12);
  const DownloadRun run = RunDownload(options, image, 1);
  EXPECT_EQ(run.result, DownloadOutcome::kDone);
  EXPECT_EQ(run.received, Sent(image));
}

// The loader refuses a file without data; an image of no blocks handed to
// the download anyway still ends cleanly.
TEST(DownloadProgress, ImageOfNoBlocksGoesStraightToTheEndPackets) {
  HexImage image;
  image.family = Chip(0);
  image.bytes.assign(FindChipFamily(Chip(0))->imageSize, 0xFF);
  const DownloadRun run = RunDownload(Board(0), image, 0);
  EXPECT_EQ(run.result, DownloadOutcome::kDone);
  EXPECT_EQ(run.progress, (std::vector<int>{0, 100}));
  EXPECT_TRUE(run.receivedImage);
  EXPECT_TRUE(run.received.empty());
}

// A cancel between packets ends the download at the next block: nothing
// more is sent, no end packets (the board stays in its boot loader, ready
// for the next download), the port closed and the flag free.
TEST(DownloadCancel, StopsBetweenBlocksWithoutEndPackets) {
  for (const Chip family : {0, 3}) {
    SCOPED_TRACE(family);
    const HexImage image = SmallImage(family, 10);
    const DownloadRun run = RunDownload(Board(family), image, family, Worker::kByFamily, "", 0, /*cancelAtPercent=*/20);
    EXPECT_EQ(run.result, DownloadOutcome::kCancelled);
    EXPECT_TRUE(run.portFreeAfter);
    EXPECT_TRUE(run.portClosedAfter);
    const std::string commands = Commands(run.frames, family);
    EXPECT_EQ(commands.find(';'), std::string::npos) << "no end packet after a cancel: " << commands;
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), 20) << "the block after the cancel is not sent";
  }
}

}  // namespace
}  // namespace mt
