#pragma once
// The sum check of the register frames, the old all-packs reply and the
// boot loader's sum-checked packets: (0x10000 - sum of the covered bytes)
// mod 0x10000, sent high byte first. The tool and the simulated board build
// and check every such frame with these.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mt {

// (0x10000 - sum of bytes) mod 0x10000.
uint16_t FrameChecksum(std::span<const uint8_t> bytes);
// Appends the checksum of frame[from ..], high byte first.
void AppendChecksum(std::vector<uint8_t>& frame, size_t from);
// True when the last two bytes of `checked` hold the checksum of the bytes
// before them, high byte first; false for fewer than two bytes.
bool ChecksumMatches(std::span<const uint8_t> checked);

}  // namespace mt
