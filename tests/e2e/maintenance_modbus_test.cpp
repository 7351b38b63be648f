/*
 * Sends one Modbus request to a simulated device and checks the outcome of RunModbusTest and the
 * reply text it records, both directly and through bmsctl. The simulator's fault option alters the
 * reply so each ModbusOutcome can be reached: a bad CRC byte, an inflated byte count, a reply cut
 * after its header, or no reply at all. A normal reply is shown as hex bytes, each followed by two
 * spaces. An exception reply is shown as packed hex.
 */
#include "core/maintenance/modbus_test.h"

#include "core/text/catalogue.h"
#include "e2e/maintenance_support.h"

namespace mt {
namespace {

// rx is only a prefix of the recorded text. In the worked reply, 03 03 02 00 64 is device 3,
// function 3, two data bytes holding 0x0064, then the CRC. An exception reply carries the function
// with its high bit set, 0x83 or 0x84, then the exception code.
TEST(ModbusE2e, RepliesAndFaults) {
  struct Case {
    const char* name;
    int device;  // -1: nothing answers
    const char* fault;
    ModbusRequestFields request;
    ModbusOutcome outcome;
    bool rxChanged;
    const char* rx;  // prefix of RX_DATA
  } cases[] = {
      {"the worked reply", 3, "", {}, ModbusOutcome::kDone, true, "03  03  02  00  64  C0  6F  "},
      {"a wrong CRC byte", 3, "bad-crc", {}, ModbusOutcome::kCrcError, true, "03  03  02  00  64  C0  90  "},
      {"an exception reply", 3, "", {3, 3, 0x300, 1}, ModbusOutcome::kException, true, "03830261"},
      {"a count of 0 is refused by the device", 3, "", {3, 3, 0, 0}, ModbusOutcome::kException, true, "038303"},
      {"an exception reply to function 4", 3, "", {3, 4, 0, 1}, ModbusOutcome::kException, true, "038401"},
      {"a byte count of 250 is taken as 200", 3, "count-250", {}, ModbusOutcome::kCrcError, true, "03  03  FA  00  64  10  01  "},
      {"the header alone", 3, "short", {}, ModbusOutcome::kDataMissing, true, "03  03  02  00  "},
      {"no device", -1, "", {}, ModbusOutcome::kNoHeader, false, ""},
      {"a silent device", 3, "silent", {}, ModbusOutcome::kNoHeader, false, ""},
  };
  for (const auto& c : cases) {
    sim::SimOptions options;
    options.modbus.address = c.device;
    options.modbus.fault = c.fault;
    auto board = test::StartBoard(options);
    SerialPort port;
    test::OpenOn(port, *board);
    ModbusReply x;
    EXPECT_EQ(RunModbusTest(port, BuildModbusRequest(c.request), x).outcome, c.outcome) << c.name;
    // In this table rxChanged is false exactly for the two cases where no header came back, and
    // their text is empty.
    EXPECT_EQ(x.rxChanged, c.rxChanged) << c.name;
    EXPECT_EQ(x.rxText.rfind(c.rx, 0), 0u) << c.name << ": " << x.rxText;
    // The inflated count is cut to 200 data bytes, which keeps the reply inside a bounded size.
    if (c.outcome == ModbusOutcome::kCrcError && std::string(c.fault) == "count-250") {
      EXPECT_EQ(x.bytes.size(), 4u + 201u) << "200 data bytes and one more";
    }
  }
}

TEST(ModbusCli, PrintsTheBytesAsThePanelDoes) {
  sim::SimOptions options;
  options.modbus.address = 3;
  auto board = test::StartBoard(options);
  // 03 03 00 00 00 01 asks device 3 for one register from address 0; the CRC follows.
  auto ok = test::RunBmsctl({"--port", board->SlavePath(), "modbus", "--addr", "3", "--fn", "3", "--reg", "0", "--count", "1"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "TX_DATA: 03  03  00  00  00  01  85  E8  \nRX_DATA: 03  03  02  00  64  C0  6F  \n");
  auto exception = test::RunBmsctl({"--port", board->SlavePath(), "--lang", "0", "modbus", "--fn", "6"});
  EXPECT_EQ(exception.exitCode, 1);
  EXPECT_NE(exception.err.find("异常代码01(非法功能码)"), std::string::npos) << exception.err;
  // A reply to another function than 3 is read as the exception it is, not
  // as a function-3 reply cut short.
  auto function4 = test::RunBmsctl({"--port", board->SlavePath(), "modbus", "--fn", "4"});
  EXPECT_EQ(function4.exitCode, 1);
  EXPECT_NE(function4.out.find("RX_DATA: 038401"), std::string::npos) << function4.out;
  EXPECT_NE(function4.err.find("Modbus exception 01 (illegal function)"), std::string::npos) << function4.err;
  // Nothing answers at address 9, so nothing is printed on stdout and only the missing-header
  // error appears.
  auto none = test::RunBmsctl({"--port", board->SlavePath(), "modbus", "--addr", "9"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("The board sent no reply header."), std::string::npos) << none.err;
  EXPECT_EQ(none.out.find("RX_DATA"), std::string::npos);
  // 768 is 0x300, the same register the direct table answers with exception 02.
  auto regs = test::RunBmsctl({"--port", board->SlavePath(), "--lang", "2", "modbus", "--reg", "768"});
  EXPECT_NE(regs.out.find("RX_DATA: 03830261"), std::string::npos) << regs.out << regs.err;
  EXPECT_NE(regs.err.find("Modbus exception 02 (illegal data address)"), std::string::npos) << regs.err;
}

}  // namespace
}  // namespace mt
