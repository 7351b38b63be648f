#include <gtest/gtest.h>

#include "core/comm/crc16.h"
#include "core/comm/frame.h"

namespace mt {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

TEST(RequestFrame, ReadsMatchTheBoardsWorkedFrames) {
  EXPECT_EQ(BuildReadRequest(0, 0x03), Bytes({0xDD, 0x00, 0xA5, 0x03, 0x00, 0xFF, 0x58, 0x77}));
  EXPECT_EQ(BuildReadRequest(0, 0x10), Bytes({0xDD, 0x00, 0xA5, 0x10, 0x00, 0xFF, 0x4B, 0x77}));
}

TEST(Crc16, MatchesModbusReferenceVector) {
  // 01 03 00 00 00 0A is C5 CD (low byte first on the wire: C5 CD).
  const auto bytes = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
  EXPECT_EQ(Crc16(bytes), 0xCDC5);
}

}  // namespace
}  // namespace mt
