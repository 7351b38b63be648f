#pragma once
// A loaded image of one boot-loader block, for the jobs that only need a
// download to start and stop.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/firmware/chip_family.h"
#include "core/firmware/hex_image.h"
#include "support/hex_fixture.h"

namespace mt::test {

inline HexImage OneBlockImage(ChipFamily family, uint32_t seed) {
  HexImage image;
  EXPECT_EQ(image.LoadText(HexProgram(kFamilyFlashStart[ChipFamilyIndex(family)], Pattern(FindChipFamily(family)->blockSize, seed)),
                           family),
            HexLoadOutcome::kDone);
  return image;
}

}  // namespace mt::test
