#pragma once
// The board's boot loaders, as pure packet-to-answer logic: the sum-checked
// one (families 0..2) and the CRC one (families 3..5). The firmware module
// puts one on the line; tests can feed it packets directly.
//
// It checks every packet (start, length, checksum or CRC, end) and every
// block (its checksum in the sum-checked protocol), keeps what it accepted
// in its flash, and writes the flash it received to SimOptions::imageOut at
// the end of the download.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/sim_options.h"

namespace mt::sim {

struct BootLoaderStats {
  int entries = 0;         // enter-boot-loader writes
  int handshakes = 0;      // handshakes answered
  int blocksAccepted = 0;
  int blocksRefused = 0;   // answered with a non-zero status
  int damagedPackets = 0;  // packets whose checksum, CRC or framing was wrong
  int endPackets = 0;
};

class BootLoader {
 public:
  explicit BootLoader(const SimOptions& options);

  // The running firmware jumped to the boot loader: it waits for a handshake.
  void Enter();
  // The same for the boot loader of `options` (its chip family may differ
  // from the last download's: the demo follows the chip the tool chose).
  void Enter(const SimOptions& options);
  // Between an Enter() and the end of the download.
  bool Active() const { return active_; }

  // Length of the packet at the front of `pending`: 0 not a boot-loader
  // packet, -1 not complete yet.
  int Match(std::span<const uint8_t> pending) const;
  // The answer to one whole packet, or nullopt for none.
  std::optional<std::vector<uint8_t>> Handle(std::span<const uint8_t> packet);

  // The flash the download wrote: every block up to the highest accepted.
  std::vector<uint8_t> Received() const;
  const BootLoaderStats& Stats() const { return stats_; }

 private:
  void Configure(const SimOptions& options);
  std::optional<std::vector<uint8_t>> HandleSum(std::span<const uint8_t> p, bool valid);
  std::optional<std::vector<uint8_t>> HandleCrc(std::span<const uint8_t> p, bool valid);
  std::optional<std::vector<uint8_t>> Answer(std::vector<uint8_t> reply);
  // Judges the block gathered so far and stores it when it is good.
  uint8_t FinishBlock();
  void End();
  bool Silenced() const;

  SimOptions options_;
  bool sumProtocol_;
  uint32_t blockSize_;
  uint32_t maxBlocks_;
  std::vector<uint8_t> flash_;
  uint32_t blocksWritten_ = 0;  // highest accepted block + 1

  bool active_ = false;
  bool awaitingHandshake_ = false;
  // The block being gathered.
  bool haveBlock_ = false;
  bool blockGood_ = false;
  uint32_t block_ = 0;
  uint32_t blockChecksum_ = 0;
  unsigned partsMask_ = 0;
  std::vector<uint8_t> blockData_;
  uint8_t lastStatus_ = 1;
  bool rejectedOnce_ = false;
  int answers_ = 0;
  BootLoaderStats stats_;
};

}  // namespace mt::sim
