// The port text names the line and picks its transport: a serial device
// path, tcp://host:port for a converter, sim: for the simulated board in
// the program. A table of named rows, each with what it parses to or why
// it is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/comm/memory_transport.h"
#include "core/comm/port_address.h"
#include "core/comm/serial_port.h"
#include "core/comm/tcp_transport.h"
#include "core/text/text_triple.h"

namespace mt {
namespace {

using K = PortKind;
using PE = PortTextError;

// Defaults for kind, target and port let error rows give only the error they expect.
struct Row {
  const char* name;
  const char* text;
  PE error;
  K kind = K::kSerialDevice;
  const char* target = "";  // the device path, the host, or the line's name
  uint16_t port = 0;
};

// Scheme letters may be of any case. Brackets are taken off an IPv6 host. A lone trailing slash
// passes but a path after the port does not. The port must be decimal digits in 1..65535, and
// "tcp:" without slashes counts as a TCP text with no host.
const Row kRows[] = {
    {"UsbAdapter", "/dev/ttyUSB0", PE::kNone, K::kSerialDevice, "/dev/ttyUSB0"},
    {"StableName", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", PE::kNone,
     K::kSerialDevice, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
    {"PseudoTerminal", "/dev/pts/3", PE::kNone, K::kSerialDevice, "/dev/pts/3"},
    {"SpacesAroundAreDropped", "  /dev/ttyACM0 ", PE::kNone, K::kSerialDevice, "/dev/ttyACM0"},
    {"ConverterByAddress", "tcp://192.168.1.50:4001", PE::kNone, K::kTcp, "192.168.1.50", 4001},
    {"ConverterByName", "tcp://bms-bridge.local:502", PE::kNone, K::kTcp, "bms-bridge.local", 502},
    {"SchemeInCapitals", "TCP://10.0.0.7:23", PE::kNone, K::kTcp, "10.0.0.7", 23},
    {"IPv6InBrackets", "tcp://[::1]:4001", PE::kNone, K::kTcp, "::1", 4001},
    {"TrailingSlash", "tcp://10.0.0.7:4001/", PE::kNone, K::kTcp, "10.0.0.7", 4001},
    {"HighestPort", "tcp://h:65535", PE::kNone, K::kTcp, "h", 65535},
    {"SimulatedBoard", "sim:", PE::kNone, K::kInMemory, ""},
    {"NamedSimulatedBoard", "sim:bench", PE::kNone, K::kInMemory, "bench"},
    {"Nothing", "", PE::kEmpty},
    {"OnlySpaces", "   ", PE::kEmpty},
    {"NoPort", "tcp://192.168.1.50", PE::kTcpNoPort},
    {"EmptyPort", "tcp://192.168.1.50:", PE::kTcpNoPort},
    {"NoHost", "tcp://:4001", PE::kTcpNoHost},
    {"NothingAfterScheme", "tcp://", PE::kTcpNoHost},
    {"WithoutSlashes", "tcp:192.168.1.50:4001", PE::kTcpNoHost},
    {"PortByName", "tcp://10.0.0.7:telnet", PE::kTcpBadPort},
    {"PortZero", "tcp://10.0.0.7:0", PE::kTcpBadPort},
    {"PortTooHigh", "tcp://10.0.0.7:65536", PE::kTcpBadPort},
    {"PortFarTooLong", "tcp://10.0.0.7:4001000000", PE::kTcpBadPort},
    {"IPv6WithoutBrackets", "tcp://::1:4001", PE::kTcpBadHost},
    {"UnclosedBracket", "tcp://[::1:4001", PE::kTcpBadHost},
    {"EmptyBrackets", "tcp://[]:4001", PE::kTcpNoHost},
    {"PathAfterPort", "tcp://10.0.0.7:4001/serial", PE::kTcpBadHost},
    {"OtherScheme", "udp://10.0.0.7:4001", PE::kUnknownScheme},
    {"RfcTwoTwoOneSeven", "rfc2217://10.0.0.7:4001", PE::kUnknownScheme},
};

class PortText : public testing::TestWithParam<Row> {};

TEST_P(PortText, ParsesToItsLineOrSaysWhy) {
  const Row& row = GetParam();
  PortAddress address;
  // ASSERT stops the row here, so a wrong result never reaches the address checks.
  ASSERT_EQ(ParsePortText(row.text, address), row.error);
  if (row.error != PE::kNone) {
    // The reason names the text and exists in every language.
    for (Language lang : kAllLanguages) {
      // Each language in kAllLanguages is checked, so a language whose message still holds the
      // "port.text." prefix fails the row.
      const std::string problem = PortTextProblem(row.error, row.text, lang);
      EXPECT_EQ(problem.find("port.text."), std::string::npos) << problem;
      // kEmpty rows skip the quoting check: the message need not hold the spaces of "OnlySpaces".
      if (row.error != PE::kEmpty) {
        EXPECT_NE(problem.find(row.text), std::string::npos) << problem;
      }
    }
    return;
  }
  EXPECT_EQ(address.kind, row.kind);
  // Each kind fills only its own field, so only that field is compared.
  switch (row.kind) {
    case K::kSerialDevice: EXPECT_EQ(address.path, row.target); break;
    case K::kTcp:
      EXPECT_EQ(address.host, row.target);
      EXPECT_EQ(address.port, row.port);
      break;
    case K::kInMemory: EXPECT_EQ(address.name, row.target); break;
  }
  // The factory builds the transport of that kind, closed.
  const std::unique_ptr<Transport> transport = MakeTransport(address);
  ASSERT_NE(transport, nullptr);
  EXPECT_FALSE(transport->IsOpen());
  // The cast to the concrete class checks that MakeTransport picked the transport matching the
  // parsed kind.
  const bool rightKind = row.kind == K::kSerialDevice ? dynamic_cast<SerialPort*>(transport.get()) != nullptr
                         : row.kind == K::kTcp        ? dynamic_cast<TcpTransport*>(transport.get()) != nullptr
                                                      : dynamic_cast<MemoryTransport*>(transport.get()) != nullptr;
  EXPECT_TRUE(rightKind);
}

// gtest needs every parameter name to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, PortText, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& each) { return std::string(each.param.name); });

// The exact English text, naming the text given and showing a form that would parse.
TEST(PortTextProblem, SaysWhatToWrite) {
  EXPECT_EQ(PortTextProblem(PE::kTcpNoPort, "tcp://192.168.1.50", kLangEnglish),
            "\"tcp://192.168.1.50\" names no TCP port: write tcp://host:port, for example tcp://192.168.1.50:4001");
}

}  // namespace
}  // namespace mt
