// Against a real board, opt-in: set MT_HW_PORT to its serial device (and
// MT_HW_BAUD when it is not 9600). Without it these tests skip cleanly.
// They only read: nothing is written to the board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/comm/port_busy.h"
#include "core/comm/serial_port.h"
#include "core/comm/transactions.h"
#include "core/monitoring/poll_cycle.h"

namespace mt {
namespace {

bool HardwareLink(LinkSettings& link) {
  const char* port = std::getenv("MT_HW_PORT");
  if (!port || !*port) return false;
  link.portIndex = 0;
  link.portName = port;
  if (const char* baud = std::getenv("MT_HW_BAUD"); baud && *baud) link.baudRate = static_cast<uint32_t>(std::atoi(baud));
  return true;
}

TEST(HardwareBoard, PollingCycleReadsThePack) {
  LinkSettings link;
  if (!HardwareLink(link)) GTEST_SKIP() << "MT_HW_PORT not set";
  PollRequest request;
  request.link = link;
  PollRecords records;
  EXPECT_EQ(PollOnce(request, records).outcome, PollOutcome::kDone);
  EXPECT_TRUE(IsPortFree());
  EXPECT_GT(records.pack.cellCount, 0);
  EXPECT_GT(records.pack.totalVoltage, 0u);
}

TEST(HardwareBoard, BasicInformationReplyIsAccepted) {
  LinkSettings link;
  if (!HardwareLink(link)) GTEST_SKIP() << "MT_HW_PORT not set";
  SerialPort port;
  ASSERT_TRUE(port.Open(link.portName, link.baudRate, kOneStopBit)) << "cannot open " << link.portName;
  std::vector<uint8_t> out;
  EXPECT_TRUE(ReadBlock(port, kAddressMaster, 0x03, out));
  EXPECT_GE(out.size(), 1u + 29u);  // count byte and the fixed part of the basic information
  port.Close();
}

}  // namespace
}  // namespace mt
