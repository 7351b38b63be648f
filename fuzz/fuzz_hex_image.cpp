// Fuzzes the HEX image loader: any file content, for any chip family, loads
// or is refused with a result code; never a crash, an overrun or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/firmware/hex_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // 6 is not a family: refused.
  const auto family = static_cast<mt::ChipFamily>(data[0] % 7);
  mt::HexImage image;
  mt::HexLoadDetail detail;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const mt::HexLoadOutcome code = image.LoadText(text, family, &detail);
  if (code == mt::HexLoadOutcome::kDone && image.bytes.size() != mt::FindChipFamily(family)->imageSize) __builtin_trap();
  return 0;
}
