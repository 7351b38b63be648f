/*
 * Drives the board settings against a simulated board, through the library calls on an open
 * SerialPort and through bmsctl: hour count, RS485 and CAN protocol numbers, inverter limits and
 * passwords. Writes are checked by the exact bytes the board accepted, collected per register by
 * WritesTo under the bus mutex. Passwords come from standard input and must appear in neither
 * output stream, even with --trace. Input that is too short or ends early exits with 2 before any
 * register request. The last test runs bmsctl on a pseudo-terminal to check that Ctrl-C at the
 * password prompt restores the echo.
 */
#include "core/maintenance/board_settings.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "core/comm/delay.h"
#include "core/text/catalogue.h"
#include "e2e/maintenance_support.h"

namespace mt {
namespace {

// The data of every write the board accepted to `reg`, in order.
std::vector<std::vector<uint8_t>> WritesTo(sim::PtySimulator& board, uint8_t reg) {
  // The lock is held for the whole copy, so the result is one consistent snapshot of the board's
  // write log.
  std::lock_guard lock(board.Bus().Mutex());
  std::vector<std::vector<uint8_t>> out;
  for (const auto& [r, data] : board.Bus().Board(0)->writes) {
    if (r == reg) out.push_back(data);
  }
  return out;
}

// The hour frame's first byte, 10, matches what follows it: the two count bytes 0x12 0x34 and the
// eight password characters. The field starts at 7 to show that a successful read overwrites it. A
// five-character password is rejected with the length key.
TEST(BoardSettingsE2e, HourCountSetAndReadBack) {
  sim::SimOptions options;
  options.maintenance.hourCounter = true;
  auto board = test::StartBoard(options);
  SerialPort port;
  test::OpenOn(port, *board);
  const SettingsResult set = SetHourCount(port, 0, 0x1234, "ABCDEFGH");
  EXPECT_TRUE(set.Done());
  EXPECT_EQ(Tr(SettingsMessage(SettingsJob::kSetHours, set).textKey, kLangEnglish), "The hour count is set.");
  const auto writes = WritesTo(*board, kRegHourCount);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], (std::vector<uint8_t>{10, 0x12, 0x34, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
  uint32_t field = 7;
  EXPECT_TRUE(ReadHourCount(port, 0, field).Done());
  EXPECT_EQ(field, 0x1234u);
  EXPECT_STREQ(SettingsMessage(SettingsJob::kSetHours, SetHourCount(port, 0, 1, "short")).textKey,
               "settings.time_password_length");
}

// Without the hourCounter option the read fails. The field must keep 4321: ReadHourCount leaves it
// alone when the read fails.
TEST(BoardSettingsE2e, FailedHourReadKeepsTheFieldAsItWas) {
  // A board that answers register 0x06 with its clock: the word read fails.
  auto board = test::StartBoard();
  SerialPort port;
  test::OpenOn(port, *board);
  uint32_t field = 4321;
  const SettingsResult read = ReadHourCount(port, 0, field);
  EXPECT_FALSE(read.Done());
  EXPECT_EQ(Tr(SettingsMessage(SettingsJob::kReadHours, read).textKey, kLangEnglish),
            "Reading the hour count failed. Check the connection and try again.");
  EXPECT_EQ(field, 4321u);
}

// Selections are list indexes and the board stores numbers one higher: index 1 writes 2, and a
// stored 2 reads back as index 1. The -1 written as 0 is not in the RS485 list, so the next read
// fails for RS485 and keeps that selection at 4, while CAN is still read. Each protocol adds one
// line, joined by CR LF.
TEST(BoardSettingsE2e, ProtocolsReadAndSet) {
  auto board = test::StartBoard();
  SerialPort port;
  test::OpenOn(port, *board);
  std::string text;
  // No selection in the RS485 list writes 0; the CAN list's second entry writes 2.
  EXPECT_TRUE(SetProtocols(port, 0, {-1, 1}, text, kLangEnglish).Done());
  EXPECT_EQ(text, "RS485 protocol set.\r\nCAN bus protocol set.");
  EXPECT_EQ(WritesTo(*board, kRegRs485Protocol).back(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(WritesTo(*board, kRegCanProtocol).back(), (std::vector<uint8_t>{0, 2}));
  ProtocolSelection selection{4, 4};
  EXPECT_FALSE(ReadProtocols(port, 0, selection, text, kLangEnglish).Done()) << "an invalid number is a failed read";
  EXPECT_EQ(text, "The board's RS485 protocol number is not in the list.\r\nCAN bus protocol read.");
  EXPECT_EQ(selection.rs485, 4) << "an invalid number leaves the selection";
  EXPECT_EQ(selection.can, 1);
  EXPECT_TRUE(SetProtocols(port, 0, {6, 10}, text, kLangEnglish).Done());
  EXPECT_TRUE(ReadProtocols(port, 0, selection, text, kLangEnglish).Done());
  EXPECT_EQ(text, "RS485 protocol read.\r\nCAN bus protocol read.");
  EXPECT_EQ(selection.rs485, 6);
  EXPECT_EQ(selection.can, 10);
}

// An RS485 read error still lets the CAN protocol be read. With the CAN register failing, the
// expected text holds only the CAN failure line. Setting fails in both cases.
TEST(BoardSettingsE2e, ProtocolReadFailures) {
  struct Case {
    int errorRegister;
    const char* text;
  } cases[] = {
      {kRegRs485Protocol, "Reading the RS485 protocol failed.\r\nCAN bus protocol read."},
      {kRegCanProtocol, "Reading the CAN bus protocol failed."},
  };
  for (const auto& c : cases) {
    sim::SimOptions options;
    options.faults.errorRegister = c.errorRegister;
    auto board = test::StartBoard(options);
    SerialPort port;
    test::OpenOn(port, *board);
    std::string text;
    ProtocolSelection selection;
    EXPECT_FALSE(ReadProtocols(port, 0, selection, text, kLangEnglish).Done());
    EXPECT_EQ(text, c.text);
    std::string setText;
    EXPECT_FALSE(SetProtocols(port, 0, {0, 0}, setText, kLangEnglish).Done());
    EXPECT_NE(setText.find("failed"), std::string::npos) << setText;
  }
}

// The defaults give the pinned nine bytes: a leading 0x08 and eight bytes after it. Voltages are
// held in tenths of a volt, so 480 reads back as 48.0 and 400 as 40.0. Currents come back as
// given.
TEST(BoardSettingsE2e, InverterLimitsDefaultsAndReadBack) {
  auto board = test::StartBoard();
  SerialPort port;
  test::OpenOn(port, *board);
  const SettingsResult set = SetInverterLimits(port, 0, InverterLimits{});
  EXPECT_EQ(Tr(SettingsMessage(SettingsJob::kSetInverter, set).textKey, kLangSimplified), "已设置逆变器参数");
  EXPECT_EQ(WritesTo(*board, kRegInverterLimits).back(),
            (std::vector<uint8_t>{0x08, 0x02, 0x22, 0x00, 0x64, 0x01, 0xAE, 0x00, 0x64}));
  EXPECT_TRUE(SetInverterLimits(port, 0, {480, 50, 400, 80}).Done());
  InverterLimits read;
  const SettingsResult got = ReadInverterLimits(port, 0, read);
  EXPECT_EQ(Tr(SettingsMessage(SettingsJob::kReadInverter, got).textKey, kLangEnglish), "Inverter limits read.");
  EXPECT_EQ(InverterVoltageText(read.chargeVoltage), "48.0");
  EXPECT_EQ(read.chargeCurrent, 50);
  EXPECT_EQ(InverterVoltageText(read.cutoffVoltage), "40.0");
  EXPECT_EQ(read.dischargeCurrent, 80);
}

TEST(SettingsCli, PasswordsComeFromStdinAndNeverShow) {
  auto board = test::StartBoard();
  const std::string port = board->SlavePath();
  // Six lines are read: a first password, then passwords 1 to 5, each eight characters. The board
  // stores them as one write whose data after the first byte is all 48 characters joined.
  const std::string secrets = "Auth0001\nPass0001\nPass0002\nPass0003\nPass0004\nPass0005\n";
  auto ok = test::RunBmsctl({"--port", port, "--trace", "settings", "passwords"}, secrets);
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "The passwords are changed.\n");
  for (const char* secret : {"Auth0001", "Pass0005"}) {
    EXPECT_EQ(ok.out.find(secret), std::string::npos);
    EXPECT_EQ(ok.err.find(secret), std::string::npos);
  }
  // The trace shows the frame with the 48 password bytes hidden.
  EXPECT_NE(ok.err.find("[wire] TX DD 00 5A 07 31 30 ** **"), std::string::npos) << ok.err;
  EXPECT_EQ(ok.err.find("41 75 74 68"), std::string::npos) << "'Auth' in hex must not appear";
  const auto writes = WritesTo(*board, kRegPasswords);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(std::string(writes[0].begin() + 1, writes[0].end()),
            "Auth0001Pass0001Pass0002Pass0003Pass0004Pass0005");

  // Password 3 of seven characters: refused before any traffic, even with 4 and 5 wrong too.
  const int before = board->Bus().RegisterRequests();
  auto bad = test::RunBmsctl({"--port", port, "settings", "passwords"}, "Auth0001\nPass0001\nPass0002\nPass003\nx\ny\n");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("Password 3 must be 8 characters long."), std::string::npos) << bad.err;
  EXPECT_EQ(board->Bus().RegisterRequests(), before);

  // Input that ends early (a script with nothing on standard input) is
  // named as such, not as a password of the wrong length; nothing is sent.
  for (const std::string input : {"", "Auth0001\nPass0001\n"}) {
    auto ended = test::RunBmsctl({"--port", port, "settings", "passwords"}, input);
    EXPECT_EQ(ended.exitCode, 2);
    EXPECT_NE(ended.err.find("the input ended before every password was given"), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find("characters long"), std::string::npos) << ended.err;
  }
  auto noHoursPassword = test::RunBmsctl({"--port", port, "settings", "hours", "--set", "1"}, "");
  EXPECT_EQ(noHoursPassword.exitCode, 2);
  EXPECT_NE(noHoursPassword.err.find("the input ended before every password was given"), std::string::npos);
  EXPECT_EQ(board->Bus().RegisterRequests(), before);
}

TEST(SettingsCli, HoursProtocolsInverter) {
  sim::SimOptions options;
  options.maintenance.hourCounter = true;
  auto board = test::StartBoard(options);
  const std::string port = board->SlavePath();
  // Even with --trace, the hex of the hour password must not show.
  auto set = test::RunBmsctl({"--port", port, "--trace", "settings", "hours", "--set", "500"}, "Time1234\n");
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err.find("54 69 6D 65"), std::string::npos) << "'Time' in hex must not appear";
  auto read = test::RunBmsctl({"--port", port, "settings", "hours"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "The board's hour count: 500 hours\n");
  auto shortPassword = test::RunBmsctl({"--port", port, "settings", "hours", "--set", "1"}, "1234\n");
  EXPECT_EQ(shortPassword.exitCode, 2);
  EXPECT_NE(shortPassword.err.find("The password must be 8 characters long."), std::string::npos);

  // Protocol numbers given on the command line are echoed with their list entries, and the JSON
  // read gives the same numbers back.
  auto protocols = test::RunBmsctl({"--port", port, "settings", "protocols", "--rs485", "5", "--can", "9"});
  EXPECT_EQ(protocols.exitCode, 0) << protocols.err;
  EXPECT_EQ(protocols.out, "RS485 protocol set.\nCAN bus protocol set.\nRS485: 5 5.DEYE_RS485\nCAN: 9 9.SMA\n");
  auto readBack = test::RunBmsctl({"--port", port, "--json", "settings", "protocols"});
  EXPECT_NE(readBack.out.find("\"rs485\": 5"), std::string::npos) << readBack.out;
  EXPECT_NE(readBack.out.find("\"can\": 9"), std::string::npos) << readBack.out;

  // 56.25 V is kept in tenths and comes back as 56.2, and 44 as 44.0. Giving only some of the four
  // limits, or a voltage that is not a number, exits with 2.
  auto inverter = test::RunBmsctl({"--port", port, "settings", "inverter", "--charge-voltage", "56.25",
                                   "--charge-current", "120", "--cutoff-voltage", "44", "--discharge-current", "150"});
  EXPECT_EQ(inverter.exitCode, 0) << inverter.err;
  EXPECT_EQ(inverter.out, "Inverter limits set.\n");
  auto inverterRead = test::RunBmsctl({"--port", port, "settings", "inverter"});
  EXPECT_EQ(inverterRead.out,
            "Inverter limits read.\nCharge voltage 56.2 V\nCharge current limit 120 A\nDischarge cut-off voltage 44.0 V\nDischarge current limit 150 A\n");
  auto partial = test::RunBmsctl({"--port", port, "settings", "inverter", "--charge-voltage", "56"});
  EXPECT_EQ(partial.exitCode, 2);
  auto badVoltage = test::RunBmsctl({"--port", port, "settings", "inverter", "--charge-voltage", "5x",
                                     "--charge-current", "1", "--cutoff-voltage", "4", "--discharge-current", "1"});
  EXPECT_EQ(badVoltage.exitCode, 2);
}

TEST(SettingsCli, CtrlCAtThePasswordPromptGivesTheEchoBack) {
  // bmsctl on a terminal of its own, asking for the time password with echo off.
  auto board = test::StartBoard();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slavePath = ::ptsname(master);
  const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);  // keeps the terminal's settings readable
  ASSERT_GE(slave, 0);
  const std::string port = board->SlavePath();
  const pid_t child = ::fork();
  // The child becomes a session leader and takes the pty slave as its controlling terminal on
  // descriptors 0 to 2. bmsctl then sees a real terminal, and the terminal turns a Ctrl-C byte
  // written to the master into SIGINT for it. If execl fails, the child exits with 127.
  if (child == 0) {
    ::setsid();
    const int tty = ::open(slavePath.c_str(), O_RDWR);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    ::execl(MT_BMSCTL_PATH, "bmsctl", "--port", port.c_str(), "settings", "hours", "--set", "5",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto echoOn = [slave] {
    termios t{};
    ::tcgetattr(slave, &t);
    return (t.c_lflag & ECHO) != 0;
  };
  // Waits up to 5 s for bmsctl to switch the echo off, the sign that it is at the prompt. A Ctrl-C
  // sent earlier would not reach the prompt.
  const int64_t until = TickMs() + 5000;
  while (echoOn() && TickMs() < until) Delay(10);
  ASSERT_FALSE(echoOn()) << "the prompt turns the echo off";
  const char ctrlC = 0x03;
  ASSERT_EQ(::write(master, &ctrlC, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // bmsctl must end by SIGINT itself and still have restored the echo flag first.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(echoOn()) << "Ctrl-C at the prompt must not leave the terminal without echo";
  ::close(slave);
  ::close(master);
  // It stopped at the prompt, so the board saw no register request.
  EXPECT_EQ(board->Bus().RegisterRequests(), 0);
}

}  // namespace
}  // namespace mt
