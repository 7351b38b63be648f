// Firmware benchmarks. Prints; asserts nothing.
//
// 1. Loading the largest HEX image of each chip family, beside
//    `objcopy -I ihex -O binary` on the same file (best of several runs;
//    objcopy's time includes starting the process, which is what a user
//    running it pays).
// 2. A full family-0 image (240 blocks, sum-checked protocol) and a full
//    family-3 image (104 blocks, CRC protocol) downloaded to the simulated
//    board paced at 38400 baud. The floor is what the protocol itself costs
//    on that line: every mandated wait, plus the wire time of each register
//    request (the enter-boot-loader writes) and of every answer. (The pty
//    delivers the tool's boot-loader packets at once, and the boot loader
//    answers counting from their arrival, as the tool's deadlines then do; on
//    a real adapter the packets' wire time adds too, printed as the
//    full-line floor.)
#include "bench_help.h"
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/comm/link_settings.h"
#include "core/comm/port_busy.h"
#include "core/firmware/boot_download.h"
#include "core/firmware/chip_family.h"
#include "core/firmware/hex_image.h"
#include "sim/pty_simulator.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Flash address of image offset 0 for each family.
constexpr uint32_t kFlashStart[] = {0x0000, 0x8800, 0x9000, 0x08004000, 0x0000, 0x2000};

std::string Record(uint8_t type, uint16_t address, const uint8_t* data, size_t n) {
  char buffer[8];
  std::string out = ":";
  unsigned sum = 0;
  auto put = [&](uint8_t b) {
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    out += buffer;
    sum += b;
  };
  put(static_cast<uint8_t>(n));
  put(static_cast<uint8_t>(address >> 8));
  put(static_cast<uint8_t>(address & 0xFF));
  put(type);
  for (size_t i = 0; i < n; ++i) put(data[i]);
  std::snprintf(buffer, sizeof buffer, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return out + buffer;
}

// The program as a compiler writes it: 16 bytes a record, a type-04 record
// wherever the upper 16 address bits change.
std::string HexProgram(uint32_t start, const std::vector<uint8_t>& bytes) {
  std::string out;
  uint32_t upper = 0;
  for (size_t i = 0; i < bytes.size(); i += 16) {
    const uint32_t address = start + static_cast<uint32_t>(i);
    if ((address >> 16) != upper) {
      upper = address >> 16;
      const uint8_t value[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)};
      out += Record(4, 0, value, 2);
    }
    out += Record(0, static_cast<uint16_t>(address & 0xFFFF), bytes.data() + i, std::min<size_t>(16, bytes.size() - i));
  }
  return out + ":00000001FF\r\n";
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random() & 0xFF);
  return bytes;
}

double RunObjcopy(const std::string& in, const std::string& out) {
  std::vector<std::string> args = {"objcopy", "-I", "ihex", "-O", "binary", in, out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "objcopy", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(start);
}

void LoadBenchmark(const std::string& dir) {
  std::printf("HEX load of the largest image of each family, beside objcopy -I ihex -O binary (best of 5)\n");
  std::printf("%-22s %10s %10s %12s %8s  %s\n", "family", "file KiB", "load ms", "objcopy ms", "ratio", "same bytes");
  for (const auto& family : mt::ChipFamilies()) {
    const auto program = Pattern(family.imageSize, static_cast<uint32_t>(mt::ChipFamilyIndex(family.index) + 1));
    const std::string hex = dir + "/family" + std::to_string(mt::ChipFamilyIndex(family.index)) + ".hex";
    const std::string bin = dir + "/family" + std::to_string(mt::ChipFamilyIndex(family.index)) + ".bin";
    const std::string text = HexProgram(kFlashStart[mt::ChipFamilyIndex(family.index)], program);
    std::ofstream(hex, std::ios::binary) << text;
    double load = 1e9, objcopy = 1e9;
    mt::HexImage image;
    mt::HexLoadOutcome code = mt::HexLoadOutcome::kCannotOpen;
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      code = image.Load(hex, family.index);
      load = std::min(load, Seconds(start));
      objcopy = std::min(objcopy, RunObjcopy(hex, bin));
    }
    std::ifstream in(bin, std::ios::binary);
    const std::vector<uint8_t> reference{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool same = code == mt::HexLoadOutcome::kDone && reference == image.bytes && image.blockCount == family.maxBlocks;
    std::printf("%-22s %10.0f %10.2f %12.2f %8.2f  %s\n", family.label, static_cast<double>(text.size()) / 1024.0,
                load * 1e3, objcopy * 1e3, objcopy > 0 ? load / objcopy : 0.0, same ? "yes" : "NO");
  }
}

struct Floor {
  double pty;   // waits + wire time of each register request, and of every answer
  double line;  // waits + wire time of every byte
};

// 8 data bits, no parity, one stop bit: 10 bit times a byte.
double Wire(double bytes, double baud) { return bytes * 10.0 / baud; }

Floor SumFloor(uint32_t blocks, double baud) {
  const double enter = 0.020 + Wire(10 + 8, baud);  // WriteWord: pause, request, reply
  double pty = 0.050 + 2 * enter + 0.200 + Wire(7, baud);
  pty += blocks * (0.020 + 4 * 0.020 + 0.020 + Wire(7, baud));
  pty += 0.500;
  const double line = pty + Wire(38, baud) + blocks * Wire(6 * 38, baud) + Wire(2 * 38, baud);
  return {pty, line};
}

Floor CrcFloor(uint32_t blocks, double baud) {
  const double enter = 0.020 + Wire(10 + 8, baud) + 0.010;
  double pty = 0.050 + 2 * enter + 0.200 + Wire(9, baud) + 0.100;
  pty += blocks * (4 * 0.100 + Wire(9, baud));
  pty += 2 * 0.100 + 0.500;
  const double line = pty + Wire(7, baud) + blocks * Wire(4 * 264, baud) + Wire(2 * 38, baud);
  return {pty, line};
}

void DownloadBenchmark(const std::string& dir) {
  constexpr uint32_t kBaud = 38400;
  std::printf("\nDownload of a full image to the simulated board paced at %u baud\n", kBaud);
  std::printf("%-16s %7s %9s %9s %7s %16s %7s\n", "family", "blocks", "wall s", "floor s", "ratio", "full-line floor",
              "result");
  for (int family : {0, 3}) {
    const mt::ChipFamily chip = *mt::ChipFamilyFromIndex(family);
    const mt::ChipFamilyInfo& info = *mt::FindChipFamily(chip);
    const auto program = Pattern(info.imageSize, 100 + static_cast<uint32_t>(family));
    mt::HexImage image;
    if (image.LoadText(HexProgram(kFlashStart[family], program), chip) != mt::HexLoadOutcome::kDone) {
      std::printf("%-16s image did not load\n", info.label);
      continue;
    }
    mt::sim::SimOptions options;
    options.baud = kBaud;
    options.firmware.bootBaud = kBaud;
    options.firmware.chip = family;
    options.firmware.imageOut = dir + "/received" + std::to_string(family) + ".bin";
    mt::sim::PtySimulator board(options);
    std::string error;
    if (!board.Start(&error)) {
      std::printf("%-16s board did not start: %s\n", info.label, error.c_str());
      continue;
    }
    mt::DownloadRequest request;
    request.link.portIndex = 0;
    request.link.portName = board.SlavePath();
    request.link.baudRate = kBaud;
    request.bootBaud = kBaud;
    request.family = chip;
    const auto start = Clock::now();
    const mt::DownloadResult result = mt::BootDownload(request, image);
    const double wall = Seconds(start);
    board.Stop();
    std::ifstream in(options.firmware.imageOut, std::ios::binary);
    const std::vector<uint8_t> received{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool same = received == image.bytes;
    const Floor floor = family == 0 ? SumFloor(image.blockCount, kBaud) : CrcFloor(image.blockCount, kBaud);
    std::printf("%-16s %7u %9.2f %9.2f %7.3f %16.2f %7s\n", info.label, image.blockCount, wall, floor.pty,
                wall / floor.pty, floor.line, result.Done() && same ? "ok" : "FAILED");
  }
}

}  // namespace

constexpr const char* kUsage = R"(usage: firmware_bench
Loads the largest HEX image of each chip family (beside objcopy on the same
file), then downloads a full image of family 0 and of family 3 to the
simulated board at 38400 baud, printing each wall time against its floor.
Prints only; asserts nothing.
)";

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage); code >= 0) return code;
  const std::string dir = (std::filesystem::temp_directory_path() / ("mt-firmware-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  LoadBenchmark(dir);
  DownloadBenchmark(dir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
