// bmsctl hex and flash as a technician runs them, against the simulated
// board in this process and against the bmssim program.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/firmware/hex_image.h"
#include "support/hex_fixture.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using test::Chip;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, because both
// iterators then compare equal.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ofstream is a temporary, so it is flushed and closed at the end of this statement, before
// the path is handed to bmsctl.
std::string WriteHex(const test::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Chip 0's image is 0x7800 bytes in 240 blocks, so 128 bytes per block; the 300-byte program fills
// ceil(300/128) = 3 of them.
TEST(BmsctlHex, ReportsBlocksChecksumsAndWritesTheWholeImage) {
  test::TempDir dir;
  const auto program = test::Pattern(300, 3);
  const std::string file = WriteHex(dir, "avr.hex", test::HexProgram(0, program));
  const auto text = test::RunBmsctl({"hex", "--chip", "0", file, "-o", dir.File("image.bin")});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_TRUE(Contains(text.out, "result 0")) << text.out;
  EXPECT_TRUE(Contains(text.out, "blocks 3 of 240")) << text.out;
  const auto image = ReadFile(dir.File("image.bin"));
  // The written image is the chip's whole image, not just the blocks the file fills.
  ASSERT_EQ(image.size(), 0x7800u);
  EXPECT_TRUE(std::equal(program.begin(), program.end(), image.begin()));
  // Bytes the file does not cover are left at 0xFF.
  EXPECT_EQ(image.back(), 0xFF);

  // A second run without -o asks only for the JSON report.
  const auto json = test::RunBmsctl({"hex", "--chip", "0", file, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["result"], 0);
  EXPECT_EQ(j["blocks"], 3);
  // The file's three blocks by their checksums; the chip's 237 others
  // (blank) as one entry that says what they are.
  ASSERT_EQ(j["blockChecksums"].size(), 3u);
  // The expected checksums come from loading the same file with HexImage directly, so the CLI is
  // checked against the loader rather than against fixed numbers.
  HexImage loaded;
  ASSERT_EQ(loaded.Load(file, Chip(0)), HexLoadOutcome::kDone);
  for (size_t b = 0; b < 3; ++b) EXPECT_EQ(j["blockChecksums"][b].get<uint32_t>(), loaded.blockChecksums[b]);
  // 240 - 3 = 237 blank blocks are reported together, with one checksum.
  EXPECT_EQ(j["otherBlocks"]["count"], 237);
  EXPECT_EQ(j["otherBlocks"]["checksum"].get<uint32_t>(), 0x8080u);
  EXPECT_TRUE(Contains(j["otherBlocks"]["note"].get<std::string>(), "not sent")) << j.dump();
}

// The exit code is the shared table's (2: the file is refused); the
// loader's own code is in the text and in --json.
TEST(BmsctlHex, RefusalsCarryTheLoadersCodeAndMessage) {
  test::TempDir dir;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string text;
    int exitCode;
    const char* message;
  };
  // In "damaged record", the record holds 0x10 zero bytes at address 0, so its Intel HEX checksum
  // should be F0, not 00. In "too many blocks", data at 0x7800 lies just past chip 0's last block.
  const Row rows[] = {
      {"missing file", {"hex", "--chip", "0"}, "", 2, "Cannot open the file!"},
      {"damaged record", {"hex", "--chip", "0"}, ":10000000" + std::string(32, '0') + "00\r\n" + test::kHexEnd, 2,
       "The file is damaged (a record checksum is wrong)!"},
      {"wrong model in Chinese", {"--lang", "0", "hex", "--chip", "1"}, test::HexData(0x8000, {1}) + test::kHexEnd, 2,
       "文件与选中型号不对应!"},
      {"no end record", {"hex", "--chip", "4"}, test::HexData(0, {1}), 2, "Cannot read the file!"},
      {"too many blocks", {"hex", "--chip", "0"}, test::HexData(0, {1}) + test::HexData(0x7800, {1}) + test::kHexEnd,
       2, "The file does not match the chip. Please select the correct file or chip"},
      {"image that cannot be written says why", {"hex", "--chip", "0", "-o", dir.File("no-dir/image.bin")},
       test::HexData(0, {1}) + test::kHexEnd, 1, "No such file or directory"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto args = r.args;
    // An empty text means no file is written, so the row points at missing.hex. Every other row
    // overwrites the same f.hex.
    args.push_back(r.text.empty() ? dir.File("missing.hex") : WriteHex(dir, "f.hex", r.text));
    const auto result = test::RunBmsctl(args);
    EXPECT_EQ(result.exitCode, r.exitCode) << result.out << result.err;
    // The message may be printed on either stream, so both are searched.
    EXPECT_TRUE(Contains(result.out + result.err, r.message)) << result.out << result.err;
  }
}

// The in-process board runs unpaced as chip 4 and writes what it receives to received.bin.
TEST(BmsctlFlash, DownloadsWithProgressAndElapsedSeconds) {
  test::TempDir dir;
  sim::SimOptions options;
  options.firmware.chip = 4;
  options.firmware.bootBaud = 0;
  options.firmware.imageOut = dir.File("received.bin");
  auto board = test::StartBoard(options);
  const auto program = test::Pattern(128 * 4, 8);
  const std::string file = WriteHex(dir, "nano.hex", test::HexProgram(0, program));
  // The link runs at the default speed; the boot loader then runs at 38400.
  const auto run = test::RunBmsctl({"--port", board->SlavePath(), "flash", "--chip", "4", "--boot-baud", "38400", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Upgrade done!")) << run.out;
  // Progress and elapsed time are written to stderr, and the result to stdout.
  EXPECT_TRUE(Contains(run.err, "100%")) << run.err;
  EXPECT_TRUE(Contains(run.err, " s")) << run.err;
  // The board is stopped before its image file is read, so it has finished writing.
  board->Stop();
  // The board's file holds exactly the 512 program bytes, with no 0xFF padding.
  EXPECT_EQ(ReadFile(dir.File("received.bin")), program);
}

// One board refuses every block from block 0 on, and it serves all the rows below.
TEST(BmsctlFlash, ExitCodeFollowsTheSharedTable) {
  test::TempDir dir;
  sim::SimOptions refusing;
  refusing.firmware.chip = 5;
  refusing.firmware.bootBaud = 0;
  refusing.firmware.rejectBlock = 0;
  refusing.firmware.rejectAlways = true;
  auto board = test::StartBoard(refusing);
  // This file is for chip 5, with its data at 0x2000.
  const std::string good = WriteHex(dir, "hc.hex", test::HexProgram(0x2000, test::Pattern(256, 1)));
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const Row rows[] = {
      {"block refused three times", {"--port", board->SlavePath(), "flash", "--chip", "5", good}, 1,
       "The upgrade failed. Please try again!"},
      {"no such port", {"--port", dir.File("no-port"), "flash", "--chip", "5", good}, 1, "Cannot open the port! Check the port settings and the cable."},
      {"file for another chip", {"--port", board->SlavePath(), "flash", "--chip", "4", good}, 2,
       "The file does not fit the chip chosen: choose the right chip or file."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto run = test::RunBmsctl(r.args);
    EXPECT_EQ(run.exitCode, r.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out + run.err, r.message)) << run.out << run.err;
  }
  // A script asking for JSON gets JSON when the file is refused before the download, too.
  const auto json = test::RunBmsctl({"--port", board->SlavePath(), "flash", "--chip", "4", "--json", good});
  // The chip 4 row is refused by the loader with exit code 2 before any download starts.
  EXPECT_EQ(json.exitCode, 2);
  // Parsing without exceptions means output that is not JSON fails the assertion and prints,
  // instead of throwing.
  const auto j = nlohmann::json::parse(json.out, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(j.is_discarded()) << json.out;
  // The download never ran, so result is null; load carries the loader's own code.
  EXPECT_TRUE(j["result"].is_null());
  EXPECT_EQ(j["load"], 4);
  EXPECT_EQ(j["message"], "The file does not fit the chip chosen: choose the right chip or file.");
}

// bmssim as its own process: started with a readiness line, stopped by pid.
class BmssimProcess {
 public:
  // Starts bmssim with stdout on a pipe and reads its first line as the pty path. If pipe2 fails,
  // pid_ stays -1 and Path() is empty. dup2 clears O_CLOEXEC on descriptor 1, so the child's
  // stdout survives execv while both pipe ends close. The child exits with 127 if execv fails.
  explicit BmssimProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      std::vector<std::string> argv = {MT_BMSSIM_PATH};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
    // The parent must close its copy of the write end, or read would never see end of file after
    // the child exits.
    close(out[1]);
    pollfd p{out[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    close(out[0]);
  }
  // SIGTERM stops bmssim, and waitpid reaps it so no zombie is left.
  ~BmssimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

// The process lives in an inner scope, so bmssim is stopped and reaped before out.bin is read.
TEST(BmsctlFlash, BmssimProgramServesTheBootLoader) {
  test::TempDir dir;
  const auto program = test::Pattern(128 * 3, 12);
  const std::string file = WriteHex(dir, "stm8.hex", test::HexProgram(0x8800, program));
  {
    BmssimProcess bmssim({"--chip", "1", "--boot-baud", "0", "--address", "2", "--image-out", dir.File("out.bin")});
    ASSERT_FALSE(bmssim.Path().empty());
    // --address 2 must match the address bmssim was started with.
    const auto run = test::RunBmsctl({"--port", bmssim.Path(), "--address", "2", "flash", "--chip", "1", "--boot-baud",
                                      "19200", file});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  }
  EXPECT_EQ(ReadFile(dir.File("out.bin")), program);
}

}  // namespace
}  // namespace mt
