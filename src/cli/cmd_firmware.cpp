// bmsctl hex / flash: load an Intel HEX firmware file for a chip family, and
// download it through the board's boot loader.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cli/cli_context.h"
#include "cli/progress_bar.h"
#include "core/files/native_path.h"
#include "core/firmware/boot_download.h"
#include "core/firmware/chip_family.h"
#include "core/firmware/firmware_messages.h"
#include "core/firmware/hex_image.h"
#include "core/text/catalogue.h"
#include "sim/memory_simulator.h"

namespace mt::cli {
namespace {

// The exit code of a download's result (the result code itself is in --json).
int DownloadExitCode(DownloadOutcome outcome) {
  // Maps only three outcomes to their own exit codes; every other outcome (port not opened,
  // download failed, port occupied) falls through to kExitFailed.
  switch (outcome) {
    case DownloadOutcome::kDone: return kExitDone;
    case DownloadOutcome::kUnsupported: return kExitBadInput;
    case DownloadOutcome::kCancelled: return kExitCancelled;
    default: break;
  }
  return kExitFailed;
}

// Option values for "hex". CLI11 fills them during parsing and the callback reads them afterwards;
// --chip and file are required options.
struct HexArgs {
  int chip = 0;
  std::string file;
  std::string output;
  bool json = false;
};

// Option values for "flash". bootBaud starts at 38400, which is one of the three speeds the option
// accepts.
struct FlashArgs {
  int chip = 0;
  uint32_t bootBaud = 38400;
  std::string file;
  bool json = false;
};

// The chip list for the English help: the index the option takes and the
// chip's name, without the upgrade list's own "N." numbering and with its
// one Chinese note ("专用": only for) in English.
std::string ChipList() {
  // Built from ChipFamilies() in its own order; each entry becomes a "\n  INDEX  NAME" line
  // appended to the --chip help text.
  std::string list;
  for (const auto& f : ChipFamilies()) {
    std::string name = f.label;
    const size_t dot = name.find('.');
    // Strips a leading "N." only when every character before the dot is a digit and there is at
    // least one: "3.ABC" becomes "ABC", while "A.3" and ".X" are left as they are.
    if (dot != std::string::npos && dot > 0 && name.find_first_not_of("0123456789") == dot) name.erase(0, dot + 1);
    // The count of 6 is the note's length in bytes, which is what std::string::replace counts.
    if (const size_t only = name.find("专用"); only != std::string::npos) name.replace(only, 6, " only");
    // Puts a space before the first '(' unless it opens the name, so "ABC(x)" reads "ABC (x)".
    if (const size_t paren = name.find('('); paren != std::string::npos && paren > 0) name.insert(paren, " ");
    list += "\n  " + std::to_string(ChipFamilyIndex(f.index)) + "  " + name;
  }
  return list;
}

// Writes the image bytes; "" on success, else why not.
std::string WriteImage(const std::string& path, const std::vector<uint8_t>& bytes) {
  // OpenFile takes the UTF-8 path; when it fails, errno from that attempt becomes the returned
  // reason.
  std::FILE* out = OpenFile(path, "wb");
  if (!out) return std::strerror(errno);
  // A short write counts as failure. errno is saved right away, because fclose may overwrite it.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  const int writeErrno = errno;
  // fclose always runs, so the handle is released on every path. A write failure reports the
  // fwrite errno; a close failure after a full write reports the errno from fclose.
  if (std::fclose(out) != 0 || !written) return std::strerror(written ? errno : writeErrno);
  return "";
}

// Loads the HEX file for the chosen chip, optionally writes the image, then reports the load
// result, block usage and checksums. The exit code is 0 only when the file loaded and fits.
void RunHex(CliContext& ctx, const HexArgs& args) {
  // The dereferences rely on the --chip range check at registration. An index the family table
  // cannot resolve would make these lookups invalid.
  const ChipFamily chip = *ChipFamilyFromIndex(args.chip);  // --chip is checked against the list
  const ChipFamilyInfo& family = *FindChipFamily(chip);
  HexImage image;
  HexLoadDetail detail;
  const HexLoadOutcome code = image.Load(args.file, chip, &detail);
  // fits is false whenever the load failed, so FitsChip is only consulted on a loaded image.
  const bool fits = code == HexLoadOutcome::kDone && image.FitsChip();
  std::string message = code == HexLoadOutcome::kDone ? "" : HexLoadMessage(code, ctx.lang);
  // A loaded image that does not fit reports the too-many-blocks text instead of the empty success
  // message.
  if (code == HexLoadOutcome::kDone && !fits) message = TooManyBlocksMessage(ctx.lang);
  const std::string where = HexLoadDetailText(code, detail, ctx.lang);
  // The image is written whenever it loaded, even when it does not fit the chip; the exit code
  // below still reports that case as bad input.
  if (code == HexLoadOutcome::kDone && !args.output.empty()) {
    if (const std::string why = WriteImage(args.output, image.bytes); !why.empty()) {
      PrintError(ctx.Text("cli.hex.cannot_write", {{"file", args.output}, {"reason", why}}));
      // A write failure ends the command with exit 1 before any report, so --json prints nothing
      // in that case.
      ctx.exitCode = kExitFailed;
      return;
    }
  }
  ctx.exitCode = code == HexLoadOutcome::kDone && fits ? kExitDone : kExitBadInput;

  // --json works either globally or on this subcommand.
  if (ctx.json || args.json) {
    nlohmann::json j;
    j["result"] = HexLoadCode(code);
    j["message"] = message;
    j["detail"] = where;
    j["chip"] = ChipFamilyIndex(family.index);
    j["chipLabel"] = family.label;
    j["blocks"] = image.blockCount;
    j["maxBlocks"] = family.maxBlocks;
    j["blockSize"] = family.blockSize;
    j["fits"] = fits;
    j["imageSize"] = family.imageSize;
    j["dataBytes"] = image.dataBytes;
    // Address range and summary are only meaningful for a loaded image, so they are left out
    // otherwise.
    if (code == HexLoadOutcome::kDone) {
      j["lowAddress"] = image.lowAddress;
      j["highAddress"] = image.highAddress;
      j["summary"] = HexImageSummary(image, ctx.lang);
    }
    // The checksums of the blocks the file covers (the ones a download
    // sends); the chip's other blocks are described by what they hold.
    const size_t covered = std::min<size_t>(image.blockCount, image.blockChecksums.size());
    j["blockChecksums"] = std::vector<uint32_t>(image.blockChecksums.begin(), image.blockChecksums.begin() + covered);
    if (image.blockChecksums.size() > covered) {
      const std::vector<uint32_t> rest(image.blockChecksums.begin() + covered, image.blockChecksums.end());
      // When all remaining checksums are equal (the usual blank case), one "checksum" value
      // replaces the full list.
      const bool alike = std::all_of(rest.begin(), rest.end(), [&](uint32_t c) { return c == rest.front(); });
      nlohmann::json other = {{"count", rest.size()},
                               {"note", "blocks of the chip past the file's data: not sent by a download; blank "
                                        "(0xFF) unless the file leaves data there"}};
      if (alike) other["checksum"] = rest.front();
      else other["checksums"] = rest;
      j["otherBlocks"] = std::move(other);
    }
    std::printf("%s\n", j.dump(2).c_str());
    return;
  }
  // The result code always prints, followed by ": message" only when there is a message.
  std::printf("%s%s%s\n", ctx.Text("cli.hex.result", {{"code", std::to_string(HexLoadCode(code))}}).c_str(),
              message.empty() ? "" : ": ", message.c_str());
  if (!where.empty()) std::printf("%s\n", where.c_str());
  std::printf("%s\n", ctx.Text("cli.hex.blocks", {{"blocks", std::to_string(image.blockCount)},
                                                  {"max", std::to_string(family.maxBlocks)},
                                                  {"chip", family.label},
                                                  {"size", std::to_string(family.blockSize)}})
                           .c_str());
  if (code == HexLoadOutcome::kDone) std::printf("%s\n", HexImageSummary(image, ctx.lang).c_str());
}

// A file that does not load or does not fit is not sent: the reason on
// stderr, and with --json the same as the download's outcome would be.
void RefuseFile(CliContext& ctx, bool json, int exitCode, HexLoadOutcome load, const std::string& message,
                const std::string& where, uint32_t blocks) {
  // The detail is appended in parentheses only when it is non-empty.
  PrintError(message + (where.empty() ? "" : " (" + where + ")"));
  ctx.exitCode = exitCode;
  if (!json) return;
  nlohmann::json j;
  // A null result tells JSON readers that no download ran. The loader's code goes under "load"
  // instead, so it cannot be mistaken for a download result code.
  j["result"] = nullptr;  // nothing was downloaded
  j["load"] = HexLoadCode(load);
  j["message"] = message;
  j["detail"] = where;
  j["blocks"] = blocks;
  std::printf("%s\n", j.dump(2).c_str());
}

// Loads and checks the file, starts a demo board if asked, then runs the boot download with a
// progress bar and reports its outcome and duration. Nothing touches the port until the file has
// loaded and fits.
void RunFlash(CliContext& ctx, const FlashArgs& args) {
  const ChipFamily chip = *ChipFamilyFromIndex(args.chip);  // --chip is checked against the list
  HexImage image;
  HexLoadDetail detail;
  const HexLoadOutcome code = image.Load(args.file, chip, &detail);
  const bool json = ctx.json || args.json;
  // A load failure and a size failure both stop here with exit 2 and nothing sent.
  if (code != HexLoadOutcome::kDone) {
    RefuseFile(ctx, json, kExitBadInput, code, HexLoadMessage(code, ctx.lang), HexLoadDetailText(code, detail, ctx.lang),
               image.blockCount);
    return;
  }
  if (!image.FitsChip()) {
    RefuseFile(ctx, json, kExitBadInput, code, TooManyBlocksMessage(ctx.lang), "", image.blockCount);
    return;
  }
  // What is about to be sent, so a wrong file is seen before the board
  // leaves its firmware.
  if (!json) std::fprintf(stderr, "%s: %s\n", FindChipFamily(chip)->label, HexImageSummary(image, ctx.lang).c_str());
  // The demo board is created only when the context has none yet. It is kept in ctx.demoBoard, so
  // it lives past this function while the download talks to it.
  if (ctx.demo && !ctx.demoBoard) {
    // The demo board's boot loader is the chosen chip's, at the chosen speed.
    sim::SimOptions options;
    options.parameters.afe = AfeIndex(ctx.afe);
    // Addresses of 16 or more fall back to 0 for the demo board; the real request below uses
    // ctx.address truncated to a byte.
    options.address = static_cast<uint8_t>(ctx.address < 16 ? ctx.address : 0);
    options.firmware.chip = args.chip;
    options.firmware.bootBaud = args.bootBaud;
    auto board = std::make_shared<sim::MemorySimulator>(options);
    std::string error;
    if (!board->Start(&error)) {
      PrintError(error);
      ctx.exitCode = kExitFailed;
      return;
    }
    ctx.demoBoard = board;
  }
  DownloadRequest request;
  // When the link cannot be resolved, this returns without a download; the exit code is whatever
  // ResolveLinkOrFail leaves.
  if (!ctx.ResolveLinkOrFail(request.link, kExitBadInput)) return;
  request.address = static_cast<uint8_t>(ctx.address);
  request.bootBaud = args.bootBaud;
  request.family = chip;

  // The elapsed time covers the whole download, including the boot loader handshake and any
  // cancellation wait.
  const auto start = std::chrono::steady_clock::now();
  DownloadResult result;
  {
    // The inner block destroys the bar before the outcome is printed, so the result line does not
    // share a line with the bar.
    ProgressBar bar(std::string(Tr("firmware.dialog.download", ctx.lang)), /*showElapsed=*/true);
    // The download takes the port through the board-job runner.
    result = BootDownload(request, image, {ctx.Cancel(), [&bar](int percent) { bar.Update(percent); }, {}});
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string outcome = DownloadResultMessage(result, ctx.lang);
  // Any outcome other than complete is printed to stderr; under --json the numeric code and
  // message go to stdout.
  ctx.exitCode = DownloadExitCode(result.outcome);
  if (json) {
    nlohmann::json j;
    j["result"] = DownloadCode(result.outcome);
    j["message"] = outcome;
    j["blocks"] = image.blockCount;
    j["seconds"] = seconds;
    std::printf("%s\n", j.dump(2).c_str());
    return;
  }
  if (ctx.exitCode == kExitDone) std::printf("%s\n", outcome.c_str());
  else PrintError(outcome);
}

}  // namespace

void RegisterFirmwareCommands(CLI::App& app, CliContext& ctx) {
  // Static because CLI11 writes the parsed values into this storage and the callback reads it
  // after parsing, when this function has returned.
  static HexArgs hexArgs;
  auto* hex = app.add_subcommand("hex", "load an Intel HEX file for a chip family and show what it covers");
  // The 0..5 range check is what makes the unchecked lookups in RunHex and RunFlash safe to
  // dereference. default_str("") keeps a meaningless default out of the help.
  hex->add_option("--chip", hexArgs.chip, "chip family:" + ChipList())
      ->required()
      ->default_str("")
      ->check(CLI::Range(0, 5));
  hex->add_option("file", hexArgs.file, "the HEX file")->required();
  hex->add_option("-o,--output", hexArgs.output, "write the image bytes (the chip's whole image size) here");
  hex->add_flag("--json", hexArgs.json, "machine-readable output, with the block checksums");
  hex->footer("Exit codes as in bmsctl --help: 0 the file loaded and fits the chip; 2 it does not load or does "
              "not fit (--json gives the loader's result code: 1 cannot open, 2 bad record, 3 no data record, 4 wrong model, "
              "5 damaged record, 6 data outside the chip, 7 record too long); 1 the image cannot be written.");
  hex->callback([&ctx] { RunHex(ctx, hexArgs); });

  // Separate storage from hexArgs, so the two subcommands never see each other's values.
  static FlashArgs flashArgs;
  auto* flash = app.add_subcommand("flash", "download a HEX file into the board through its boot loader");
  flash->add_option("--chip", flashArgs.chip, "chip family:" + ChipList())
      ->required()
      ->default_str("")
      ->check(CLI::Range(0, 5));
  flash->add_option("--boot-baud", flashArgs.bootBaud, "the boot loader's line speed")
      ->check(CLI::IsMember({9600, 19200, 38400}));
  flash->add_option("file", flashArgs.file, "the HEX file")->required();
  flash->add_flag("--json", flashArgs.json, "machine-readable output");
  flash->footer("Exit codes as in bmsctl --help: 0 complete; 1 the port or the download failed; 2 the file does "
                "not load or fit, or the chip has no download (nothing sent); 4 cancelled: the board stays in its "
                "boot loader, start the download again. --json gives the download's result code (0 complete, "
                "1 port not opened, 2 download failed, 3 chip not supported, 4 cancelled, 5 port occupied).");
  flash->callback([&ctx] { RunFlash(ctx, flashArgs); });
}

}  // namespace mt::cli
