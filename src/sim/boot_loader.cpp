/*
 * Simulates a board's boot loader receiving a firmware image. Match tells the framing layer
 * whether bytes start a boot packet and how long it is. Handle checks the packet and passes it to
 * HandleSum or HandleCrc according to the chip family's protocol; both gather a block's parts, and
 * FinishBlock then decides its status and copies an accepted block into the flash copy. Enter must
 * come first, since Handle ignores packets while inactive, and blocks count only after a
 * handshake. An end packet stops the loader and can write out the received image, while fault
 * options refuse a block, silence the loader or halve its answers.
 */
#include "sim/boot_loader.h"

#include <algorithm>
#include <fstream>

#include "core/comm/byte_order.h"
#include "core/files/native_path.h"
#include "core/firmware/boot_packets.h"
#include "core/firmware/chip_family.h"
#include "core/firmware/hex_image.h"

namespace mt::sim {
namespace {

constexpr uint8_t kStatusRefused = 0x01;
constexpr size_t kQuarter = 256;  // family 3 sends a 1024-byte block in four quarters
constexpr size_t kSumBlockSize = 128;  // the sum-checked families' blocks

}  // namespace

BootLoader::BootLoader(const SimOptions& options) { Configure(options); }

void BootLoader::Configure(const SimOptions& options) {
  options_ = options;
  // An unknown chip index falls back to the kAvr family's sizes. Flash starts filled with the
  // family's fill byte, so blocks never sent keep that byte.
  const ChipFamilyInfo* info = FindChipFamily(ChipFamilyFromIndex(options.firmware.chip).value_or(ChipFamily::kAvr));
  sumProtocol_ = info->protocol == BootProtocol::kSumChecked;
  blockSize_ = info->blockSize;
  maxBlocks_ = info->maxBlocks;
  flash_.assign(info->imageSize, info->fill);
  blockData_.assign(blockSize_, 0);
}

void BootLoader::Enter(const SimOptions& options) {
  // Only a change of chip rebuilds the buffers and forgets the written blocks. Entering again with
  // the same chip keeps the flash and blocksWritten_, so a second download lands on top of the
  // first.
  if (options.firmware.chip != options_.firmware.chip) {
    Configure(options);
    blocksWritten_ = 0;
  } else {
    options_ = options;
  }
  Enter();
}

void BootLoader::Enter() {
  active_ = true;
  awaitingHandshake_ = true;
  haveBlock_ = false;
  ++stats_.entries;
}

// Returns 0 when the bytes are not a boot packet, -1 when more bytes are needed, and otherwise the
// packet's full length.
int BootLoader::Match(std::span<const uint8_t> p) const {
  if (p.empty() || p[0] != kBootStart) return 0;
  if (p.size() < 3) return -1;
  const uint8_t command = p[1];
  if (sumProtocol_) {
    const bool known = (command >= kBootBlock && command <= kBootBlock + 4) || command == kBootHandshake ||
                       command == kBootEndDownload;
    if (!known || p[2] != kSumData) return 0;
    return p.size() >= kSumPacketSize ? static_cast<int>(kSumPacketSize) : -1;
  }
  const bool quarter = options_.firmware.chip == 3 && command >= kBootBlock && command <= kBootBlock + 3;
  if (!quarter && command != kBootBlock && command != kBootHandshake && command != kBootEndDownload) return 0;
  size_t length = p[2];
  // A quarter holds 256 data bytes plus two block-number bytes, which one length byte cannot
  // count, so 0 stands for 258. The 6 framing bytes are then added: 0 becomes 258 and then 264.
  if (quarter && length == 0) length = kQuarter + 2;
  const size_t total = length + 6;
  return p.size() >= total ? static_cast<int>(total) : -1;
}

std::optional<std::vector<uint8_t>> BootLoader::Handle(std::span<const uint8_t> p) {
  if (!active_ || p.size() < 3) return std::nullopt;  // the running firmware does not speak this framing
  if (sumProtocol_) {
    const bool valid = SumPacketValid(p);
    if (!valid) ++stats_.damagedPackets;
    return HandleSum(p, valid);
  }
  // Works back to the length field's value from the size Match gave the packet, taking off the 6
  // framing bytes.
  size_t length = p.size() - 6;
  const bool valid = CrcPacketValid(p, length);
  if (!valid) ++stats_.damagedPackets;
  return HandleCrc(p, valid);
}

bool BootLoader::Silenced() const {
  // A negative silentAfterBlocks turns this off. With 0 the loader is silent from the start, so
  // not even the handshake is answered.
  return options_.firmware.silentAfterBlocks >= 0 && stats_.blocksAccepted >= options_.firmware.silentAfterBlocks;
}

std::optional<std::vector<uint8_t>> BootLoader::Answer(std::vector<uint8_t> reply) {
  // From the halfReplyFrom-th answer on, counting the handshake answer as 0, only the first half
  // goes out; an 8-byte reply is cut to 4. answers_ counts every answer, whether cut or not.
  if (options_.firmware.halfReplyFrom >= 0 && answers_ >= options_.firmware.halfReplyFrom) reply.resize(reply.size() / 2);
  ++answers_;
  return reply;
}

uint8_t BootLoader::FinishBlock() {
  if (!haveBlock_) return lastStatus_;  // a repeated query gets the same answer
  haveBlock_ = false;
  // All four parts must have arrived (mask 0xF), none may have failed its check, and the block
  // number must lie inside the family's image.
  bool good = blockGood_ && partsMask_ == 0xF && block_ < maxBlocks_;
  if (good && sumProtocol_) {
    // The header carries the low 16 bits of the block checksum the tool
    // computed from its image: the same computation here must agree.
    good = blockData_.size() == kSumBlockSize && LowWord(BlockChecksum(blockData_.data())) == LowWord(blockChecksum_);
  }
  // A block is refused here only if it would otherwise pass. Without rejectAlways only the first
  // such send is refused, and later sends of that block are accepted.
  if (good && static_cast<int64_t>(block_) == options_.firmware.rejectBlock && (options_.firmware.rejectAlways || !rejectedOnce_)) {
    rejectedOnce_ = true;
    good = false;
  }
  if (good) {
    std::copy(blockData_.begin(), blockData_.end(), flash_.begin() + static_cast<std::ptrdiff_t>(block_ * blockSize_));
    // blocksWritten_ is a high-water mark that decides how much Received returns. Blocks that
    // arrive out of order or repeat never shrink it.
    blocksWritten_ = std::max(blocksWritten_, block_ + 1);
    ++stats_.blocksAccepted;
  } else {
    ++stats_.blocksRefused;
  }
  lastStatus_ = good ? kReplyStatusOk : kStatusRefused;
  return lastStatus_;
}

std::optional<std::vector<uint8_t>> BootLoader::HandleSum(std::span<const uint8_t> p, bool valid) {
  const uint8_t command = p[1];
  const auto data = p.subspan(3, kSumData);
  if (command == kBootHandshake) {
    if (awaitingHandshake_) {
      // A damaged first handshake gets no answer at all rather than a refusal, so the loader keeps
      // waiting for one.
      if (options_.firmware.silentHandshake || Silenced() || !valid) return std::nullopt;
      awaitingHandshake_ = false;
      ++stats_.handshakes;
      return Answer(BuildSumReply(kBootHandshake, static_cast<uint8_t>(options_.firmware.handshakeStatus)));
    }
    // A status query for the block just sent. A damaged query still asks.
    if (Silenced()) return std::nullopt;
    // After the handshake, the same command asks for the status of the block just sent.
    // FinishBlock decides the block once, and later queries repeat lastStatus_.
    return Answer(BuildSumReply(kBootHandshake, FinishBlock()));
  }
  if (command == kBootEndDownload) {
    if (valid) End();
    return std::nullopt;
  }
  // Block headers and parts that arrive before the handshake are dropped.
  if (awaitingHandshake_) return std::nullopt;
  if (command == kBootBlock) {
    haveBlock_ = true;
    blockGood_ = valid;
    partsMask_ = 0;
    std::fill(blockData_.begin(), blockData_.end(), 0);
    // Family 0 numbers blocks with one byte and the other families with two; the checksum follows
    // the number.
    if (options_.firmware.chip == 0) {
      block_ = data[0];
      blockChecksum_ = ReadBe16(&data[1]);
    } else {
      block_ = ReadBe16(&data[0]);
      blockChecksum_ = ReadBe16(&data[2]);
    }
    return std::nullopt;
  }
  // Commands kBootBlock+1 to +4 carry the four parts, and part n lands at (n-1)*kSumData. A part
  // that arrives with no header before it is ignored.
  if (command > kBootBlock && command <= kBootBlock + 4 && haveBlock_) {
    const unsigned quarter = command - kBootBlock - 1u;
    std::copy(data.begin(), data.end(), blockData_.begin() + quarter * kSumData);
    partsMask_ |= 1u << quarter;
    blockGood_ = blockGood_ && valid;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> BootLoader::HandleCrc(std::span<const uint8_t> p, bool valid) {
  const uint8_t command = p[1];
  if (command == kBootHandshake) {
    if (options_.firmware.silentHandshake || Silenced()) return std::nullopt;
    awaitingHandshake_ = false;
    ++stats_.handshakes;
    const uint8_t status = valid ? static_cast<uint8_t>(options_.firmware.handshakeStatus) : kStatusRefused;
    return Answer(BuildCrcReply(kBootHandshake, status, 0));
  }
  if (command == kBootEndDownload) {
    if (valid) End();
    return std::nullopt;
  }
  // A packet shorter than 8 bytes cannot hold the 5-byte head with its block number plus the 3
  // trailing bytes.
  if (awaitingHandshake_ || p.size() < 8) return std::nullopt;
  const uint32_t block = ReadBe16(&p[3]);
  const auto data = p.subspan(5, p.size() - 8);
  if (Silenced()) return std::nullopt;
  if (options_.firmware.chip != 3) {
    haveBlock_ = true;
    // These families send a whole block in one packet, so every part is marked present and the
    // block is decided at once. A data size other than blockSize_ refuses it.
    blockGood_ = valid && data.size() == blockSize_;
    block_ = block;
    partsMask_ = 0xF;
    if (blockGood_) std::copy(data.begin(), data.end(), blockData_.begin());
    const uint8_t status = FinishBlock();
    return Answer(BuildCrcReply(command, status, static_cast<uint16_t>(block)));
  }
  // Family 3: four quarters, one answer after the fourth.
  const unsigned quarter = command - kBootBlock;
  // A quarter 0, or any quarter while no block is under way, starts a new block under its own
  // block number.
  if (quarter == 0 || !haveBlock_) {
    haveBlock_ = true;
    blockGood_ = true;
    block_ = block;
    partsMask_ = 0;
  }
  // Every quarter must pass its check, be 256 bytes long and carry the block number of the quarter
  // that started the block.
  blockGood_ = blockGood_ && valid && data.size() == kQuarter && block == block_;
  if (data.size() == kQuarter) std::copy(data.begin(), data.end(), blockData_.begin() + quarter * kQuarter);
  partsMask_ |= 1u << quarter;
  // Quarters 0 to 2 get no answer, and the fourth decides the block. If a quarter was lost,
  // partsMask_ is not 0xF and the block is refused.
  if (quarter != 3) return std::nullopt;
  const uint8_t status = FinishBlock();
  return Answer(BuildCrcReply(command, status, static_cast<uint16_t>(block)));
}

void BootLoader::End() {
  ++stats_.endPackets;
  active_ = false;
  haveBlock_ = false;
  if (options_.firmware.imageOut.empty()) return;
  const auto image = Received();
  std::ofstream out(NativePath(options_.firmware.imageOut), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

std::vector<uint8_t> BootLoader::Received() const {
  // Returns everything up to the highest block written, including any gaps never sent, which still
  // hold the fill byte.
  return {flash_.begin(), flash_.begin() + static_cast<std::ptrdiff_t>(blocksWritten_ * blockSize_)};
}

}  // namespace mt::sim
