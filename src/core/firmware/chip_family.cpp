/*
 * Holds one fixed row per chip family and looks rows up by the family's number, which is used
 * directly as the row index. The rows must therefore stay in enum order; the static_assert catches
 * only a wrong count.
 */
#include "core/firmware/chip_family.h"

namespace mt {
namespace {

// Each image size is block size times block count, e.g. 128 × 240 = 0x7800 for AVR; only the STM32
// row has 1024-byte blocks and no block checksums.
constexpr ChipFamilyInfo kFamilies[] = {
    // index, label, block, blocks, image, fill, address rule, first, limit, offset rule, base,
    // upper address, block checksums, protocol
    {ChipFamily::kAvr, "1.AVR", 128, 240, 0x7800, 0xFF, AddressRule::kEveryRecordBelowLimit, 0x0000, 0x8800,
     OffsetRule::kDirect, 0x0000, false, true, BootProtocol::kSumChecked},
    {ChipFamily::kStm8, "2.STM8", 128, 496, 0xF800, 0x00, AddressRule::kFirstDataRecord, 0x8800, 0, OffsetRule::kRotate,
     0x8800, false, true, BootProtocol::kSumChecked},
    {ChipFamily::kStm8Mv08k310, "3.STM8(MV08K310专用)", 128, 480, 0xF000, 0x00, AddressRule::kFirstDataRecord, 0x9000, 0,
     OffsetRule::kRotate, 0x9000, false, true, BootProtocol::kSumChecked},
    {ChipFamily::kStm32F103Rc, "4.STM32(103RC)", 1024, 104, 0x1A000, 0x00, AddressRule::kNone, 0x0000, 0, OffsetRule::kUpperAddress,
     0x4000, true, false, BootProtocol::kCrc},
    {ChipFamily::kNano100, "5.NANO100SD3BN", 128, 496, 0xF800, 0xFF, AddressRule::kFirstDataRecord, 0x0000, 0,
     OffsetRule::kDirect, 0x0000, false, true, BootProtocol::kCrc},
    {ChipFamily::kHc32L072, "6.HC32L072", 128, 944, 0x1D800, 0xFF, AddressRule::kFirstDataRecord, 0x2000, 0,
     OffsetRule::kUpperAddress, 0x2000, true, true, BootProtocol::kCrc},
};

static_assert(sizeof(kFamilies) / sizeof(kFamilies[0]) == kChipFamilyCount);

}  // namespace

std::span<const ChipFamilyInfo> ChipFamilies() { return kFamilies; }

const ChipFamilyInfo* FindChipFamily(ChipFamily family) {
  const int index = ChipFamilyIndex(family);
  if (index < 0 || index >= kChipFamilyCount) return nullptr;
  return &kFamilies[index];
}

std::optional<int> BootBaudIndex(uint32_t baud) {
  // Searches the three rates in order: 19200 gives 1, and any rate outside the list gives nullopt.
  for (int i = 0; i < 3; ++i) {
    if (kBootBaudRates[i] == baud) return i;
  }
  return std::nullopt;
}

}  // namespace mt
