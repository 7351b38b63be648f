#pragma once
// The chip families the boot loaders exist for, held once as a table: block
// size, how many blocks and bytes the chip takes, the fill of unused flash,
// where the first data record must sit, how record addresses map to image
// offsets, and which boot-loader protocol the family speaks.
#include <cstdint>
#include <optional>
#include <span>

namespace mt {

// The chip the boot loader runs on; its number is the entry's place in the
// upgrade chip list (0..5) and what `--chip` takes.
enum class ChipFamily : uint8_t {
  kAvr = 0,
  kStm8 = 1,
  kStm8Mv08k310 = 2,
  kStm32F103Rc = 3,
  kNano100 = 4,
  kHc32L072 = 5,
};
inline constexpr int kChipFamilyCount = 6;
constexpr int ChipFamilyIndex(ChipFamily family) { return static_cast<int>(family); }
// A list place as a family; nullopt outside 0..5.
constexpr std::optional<ChipFamily> ChipFamilyFromIndex(int index) {
  if (index < 0 || index >= kChipFamilyCount) return std::nullopt;
  return static_cast<ChipFamily>(index);
}

// How a data record's 16-bit address A maps to the image offset of its
// first byte.
enum class OffsetRule {
  kDirect,        // A
  kRotate,        // A - base when A >= base, else A + (0x10000 - base)
  kUpperAddress,  // upper base (from type-04 or type-02 records) + A - base
};

// Which record addresses are checked against the family.
enum class AddressRule {
  kEveryRecordBelowLimit,  // every record but the end record: first at `firstAddress`, all below `addressLimit`
  kFirstDataRecord,        // the first data record must sit exactly at `firstAddress`
  kNone,                   // nothing is checked
};

enum class BootProtocol {
  kSumChecked,  // 38-byte packets, 16-bit sum, status query after each block
  kCrc,         // variable packets with CRC-16, each block answered directly
};

struct ChipFamilyInfo {
  ChipFamily index;
  const char* label;  // the chip list entry, the same in every language
  uint32_t blockSize;
  uint32_t maxBlocks;
  uint32_t imageSize;  // maxBlocks * blockSize
  uint8_t fill;        // value of flash the file does not cover
  AddressRule addressRule;
  uint16_t firstAddress;
  uint32_t addressLimit;  // kEveryRecordBelowLimit only
  OffsetRule offsetRule;
  uint16_t base;              // kRotate / kUpperAddress: the address that becomes offset 0
  bool followsUpperAddress;   // type-04 and type-02 records move the upper base
  bool hasBlockChecksums;     // one checksum per 128-byte block
  BootProtocol protocol;
};

std::span<const ChipFamilyInfo> ChipFamilies();
// The family's entry, or nullptr for an index outside the list.
const ChipFamilyInfo* FindChipFamily(ChipFamily family);

// Boot-loader line speeds offered for the download (the baud list, index 0..2).
inline constexpr uint32_t kBootBaudRates[] = {9600, 19200, 38400};
// The index of a boot baud rate in that list, or nullopt.
std::optional<int> BootBaudIndex(uint32_t baud);

}  // namespace mt
