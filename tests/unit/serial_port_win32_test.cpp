// The Windows COM port: the system's errors named as the technician needs
// them, and ports that do not open saying why.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/comm/serial_port.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// Several system codes fold into kBusy and into kNotFound. Any code outside the table gives
// kOther, as the memory error shows.
TEST(ComPortErrors, TheSystemsErrorsNameTheReason) {
  struct Case {
    const char* name;
    DWORD error;
    OpenError reason;
  };
  const Case cases[] = {
      {"none", ERROR_SUCCESS, OpenError::kNone},
      {"another program holds the port", ERROR_ACCESS_DENIED, OpenError::kBusy},
      {"sharing violation", ERROR_SHARING_VIOLATION, OpenError::kBusy},
      {"lock violation", ERROR_LOCK_VIOLATION, OpenError::kBusy},
      {"device busy", ERROR_BUSY, OpenError::kBusy},
      {"no such port", ERROR_FILE_NOT_FOUND, OpenError::kNotFound},
      {"no such path", ERROR_PATH_NOT_FOUND, OpenError::kNotFound},
      {"a name no device has", ERROR_INVALID_NAME, OpenError::kNotFound},
      {"not a serial line", ERROR_INVALID_FUNCTION, OpenError::kNotATerminal},
      {"line settings refused", ERROR_INVALID_PARAMETER, OpenError::kBadSettings},
      {"anything else", ERROR_NOT_ENOUGH_MEMORY, OpenError::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenErrorFromWin32(c.error), c.reason) << c.name;
}

TEST(ComPortOpen, PortsThatDoNotOpenSayWhy) {
  // A plain text file exists but is no serial device, so opening it must report kNotATerminal
  // rather than kNotFound.
  test::TempDir dir;
  const std::string file = dir.File("not-a-port.txt");
  std::ofstream(file) << "text";
  struct Case {
    const char* name;
    std::string port;
    uint32_t baud;
    OpenError reason;
  };
  // The last row pairs an absent port with an odd speed and expects kBadSettings, so the speed is
  // refused before the port is looked up.
  const Case cases[] = {
      {"a COM port this machine lacks", "COM250", 9600, OpenError::kNotFound},
      {"a file is no serial line", file, 9600, OpenError::kNotATerminal},
      {"no port named", "", 9600, OpenError::kNotFound},
      {"a speed the line has not", "COM250", 12345, OpenError::kBadSettings},
  };
  for (const Case& c : cases) {
    SerialPort port(c.port);
    EXPECT_FALSE(port.Open(c.baud, 0)) << c.name;
    EXPECT_FALSE(port.IsOpen()) << c.name;
    // The raw system code is printed beside the reason to show which error led to it.
    EXPECT_EQ(port.LastOpenError(), c.reason) << c.name << " (Win32 error " << port.LastErrno() << ")";
    // After a failed Open the port stays closed: Read returns 0 and Write returns false.
    EXPECT_EQ(port.Read(nullptr, 0), 0u) << c.name;
    uint8_t byte = 0;
    EXPECT_FALSE(port.Write(&byte, 1)) << c.name;
  }
}

}  // namespace
}  // namespace mt
