// Pure rules of the maintenance pages: how typed values are read, which
// inputs are refused before any traffic, which texts the outcomes show.
#include <gtest/gtest.h>

#include <thread>

#include "core/comm/port_busy.h"
#include "core/comm/port_session.h"
#include "core/comm/trace.h"
#include "core/maintenance/board_settings.h"
#include "core/maintenance/calibration.h"
#include "core/maintenance/direct_commands.h"
#include "core/maintenance/history_log.h"
#include "core/maintenance/modbus_test.h"
#include "core/maintenance/typed_number.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

// Tenths are cut, not rounded, so "25.57" gives 255. Surrounding spaces are trimmed and a leading
// dot is taken. -273.1 is taken while -273.2 and 99999 are refused, as are empty text, a lone sign
// and trailing letters.
TEST(ReferenceTemperature, TextRule) {
  struct Case {
    const char* text;
    bool ok;
    int32_t tenths;
  } cases[] = {
      {"25", true, 250},     {"25.0", true, 250},  {"-12.5", true, -125}, {"0", true, 0},
      {"25.57", true, 255},  {"-0.5", true, -5},   {".5", true, 5},       {" 30.1 ", true, 301},
      {"", false, 0},        {"abc", false, 0},    {"25x", false, 0},     {"-", false, 0},
      {"-273.2", false, 0},  {"-273.1", true, -2731}, {"99999", false, 0},
  };
  for (const auto& c : cases) {
    // Seeded with 7777 so a taken text must really write its tenths; refused cases do not look at
    // it.
    int32_t tenths = 7777;
    EXPECT_EQ(ParseReferenceTemperature(c.text, tenths), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(tenths, c.tenths) << c.text;
    }
  }
}

// Each check returns a text key or nullptr. For charge, under 100 mA is refused first with the
// zero-current text, even while discharging, and a negative present current refuses it next. For
// discharge only 0 mA counts as zero; a present charging current of 100 is still taken, while 110
// is refused.
TEST(CurrentCalibrationChecks, RefusalsInOrder) {
  struct Case {
    const char* name;
    bool charge;
    uint32_t ma;
    int actual;
    const char* refusal;
  } cases[] = {
      {"charge 99 mA", true, 99, 500, "cal.zero_current"},
      {"charge 0 mA while discharging: the zero text first", true, 0, -500, "cal.zero_current"},
      {"charge 100 mA", true, 100, 0, nullptr},
      {"charge while discharging", true, 5000, -10, "cal.charge_while_discharging"},
      {"discharge 0 mA", false, 0, 0, "cal.zero_current"},
      {"discharge 1 mA", false, 1, -3000, nullptr},
      {"discharge at 100 mA charging", false, 5000, 100, nullptr},
      {"discharge at 110 mA charging", false, 5000, 110, "cal.discharge_while_charging"},
  };
  for (const auto& c : cases) {
    const char* got = c.charge ? CheckChargeCalibration(c.ma, c.actual) : CheckDischargeCalibration(c.ma, c.actual);
    if (c.refusal) EXPECT_STREQ(got, c.refusal) << c.name;
    else EXPECT_EQ(got, nullptr) << c.name;
  }
}

TEST(CalibrationMessages, EveryOutcome) {
  using O = CalibrationOutcome;
  struct Case {
    O outcome;
    uint32_t reg;  // of the failed write
    int code;      // the page's code
    const char* zh;
    const char* en;
  } cases[] = {
      {O::kDone, 0, 0, "校准成功!", "Calibration done."},
      {O::kNothingWritten, 0, 0, "所有数值都为0，校准无效！请先输入参考值。",
       "All values are 0: nothing was calibrated. Enter the reference values first."},
      {O::kVoltageFailed, kRegCellCalibration, 1, "校准电压失败！请检查连线后重试。",
       "Calibrating the cell voltages failed. Check the connection and try again."},
      {O::kVoltageFailed, kRegCellCalibration + 31, 32, "校准电压失败！请检查连线后重试。",
       "Calibrating the cell voltages failed. Check the connection and try again."},
      {O::kTemperatureFailed, 0xD0, 40, "校准温度失败！请检查连线后重试。",
       "Calibrating the temperatures failed. Check the connection and try again."},
      {O::kIdleFailed, 0xAD, 41, "校准静态电流失败！请检查连线后重试。",
       "Calibrating the zero current failed. Check the connection and try again."},
      {O::kChargeFailed, 0xAE, 42, "校准充电电流失败！请检查连线后重试。",
       "Calibrating the charge current failed. Check the connection and try again."},
      {O::kDischargeFailed, 0xAF, 43, "校准放电电流失败！请检查连线后重试。",
       "Calibrating the discharge current failed. Check the connection and try again."},
      {O::kLeaveFailed, 0x01, 255, "发生未知错误！", "An unknown error occurred!"},
      {O::kCheckFailed, 0x2E, 257, "与BMS通讯失败，无法进入设置模式！请检查连线后重试。",
       "The board did not answer, so it could not enter its setting mode. Check the connection and try again."},
      {O::kCancelled, 0, 260, "操作已取消：未保存任何数据，设备未停留在设置模式。",
       "Cancelled: nothing was stored and the board is not left in its setting mode."},
  };
  for (const auto& c : cases) {
    // A register other than 0 marks a failed write with kNoReply; 0 means no write failed.
    const CalibrationResult result{c.outcome, {c.reg ? TransactionError::kNoReply : TransactionError::kNone, c.reg}};
    // Cell voltage failures are numbered by register: kRegCellCalibration gives 1 and
    // kRegCellCalibration + 31 gives 32. The other outcomes keep fixed codes.
    EXPECT_EQ(CalibrationCode(result), c.code) << c.code;
    const MaintenanceMessage m = CalibrationMessage(result);
    ASSERT_NE(m.textKey, nullptr);
    EXPECT_EQ(Tr(m.textKey, kLangSimplified), c.zh) << c.code;
    EXPECT_EQ(Tr(m.textKey, kLangEnglish), c.en) << c.code;
  }
  // A current step refused by the pack's present current shows the reason under the capital title.
  CalibrationReport report;
  // For kRefused, the report's refusal key becomes the message text itself and is shown under the
  // capital error title.
  report.currentRead = true;
  report.refusal = "cal.charge_while_discharging";
  const MaintenanceMessage refused = CalibrationMessage({O::kRefused}, report);
  EXPECT_STREQ(refused.textKey, "cal.charge_while_discharging");
  EXPECT_STREQ(refused.titleKey, "title.error_caps");
}

TEST(DirectCommands, ValuesAndLimits) {
  // 655350 mAh is the largest capacity taken: in tens of mAh it is 65535, the top of 16 bits.
  EXPECT_EQ(CheckRemainingCapacity(655350), nullptr);
  EXPECT_STREQ(CheckRemainingCapacity(655351), "control.capacity_too_big");
  DirectCommandInput in;
  in.remainingMah = 1234;
  // The value is the capacity in tens of mAh with the remainder dropped: 1234 gives 123.
  EXPECT_EQ(DirectCommandValue(DirectCommand::kEditCapacity, in), 123);
  in.remainingMah = 655350;
  EXPECT_EQ(DirectCommandValue(DirectCommand::kEditCapacity, in), 65535);
  // The first flag sets bit 0 and the second sets bit 1, so both give 3.
  EXPECT_EQ(MosControlValue(false, false), 0);
  EXPECT_EQ(MosControlValue(true, false), 1);
  EXPECT_EQ(MosControlValue(false, true), 2);
  EXPECT_EQ(MosControlValue(true, true), 3);
  // Every command, whether done or failed, must give a text key that the catalogue holds.
  for (const DirectCommand command : kAllDirectCommands) {
    for (auto outcome : {DirectCommandOutcome::kDone, DirectCommandOutcome::kWriteFailed}) {
      const MaintenanceMessage m = DirectCommandMessage(command, {outcome});
      ASSERT_NE(m.textKey, nullptr);
      EXPECT_NE(FindText(m.textKey), nullptr) << m.textKey;
    }
  }
  EXPECT_EQ(Tr(DirectCommandMessage(DirectCommand::kOddBalance, {DirectCommandOutcome::kDone}).textKey, kLangEnglish),
            "Balancing of the odd cells started. The board stays in its setting mode while it balances.");
}

TEST(BoardPasswords, FirstWrongLengthIsReported) {
  // All six passwords need exactly eight characters, and the first wrong one is named by its
  // zero-based index. Here "3333333" at index 3 is reported, although indices 4 and 5 are wrong
  // too.
  BoardPasswords p = {"AAAAAAAA", "11111111", "22222222", "3333333", "444", "5555555555"};
  EXPECT_STREQ(CheckBoardPasswords(p), "settings.password_length.3");
  EXPECT_EQ(Tr("settings.password_length.3", kLangEnglish), "Password 3 must be 8 characters long. Enter an 8-character password.");
  // An empty first password is reported as index 0, ahead of the later faults.
  p[0] = "";
  EXPECT_STREQ(CheckBoardPasswords(p), "settings.password_length.0");
  p = {"AAAAAAAA", "11111111", "22222222", "33333333", "44444444", "55555555"};
  EXPECT_EQ(CheckBoardPasswords(p), nullptr);
  // The time password also needs exactly eight characters: seven is refused.
  EXPECT_STREQ(CheckTimePassword("1234567"), "settings.time_password_length");
  EXPECT_EQ(CheckTimePassword("12345678"), nullptr);
}

TEST(InverterLimits, VoltageRuleAndBuffer) {
  // Voltages are read as tenths of a volt with extra decimals cut: "54.67" gives 546 and "54."
  // gives 540; -1 marks a refused case. 6553.5 gives 65535, the top of 16 bits, while 6553.6,
  // empty, negative and lettered texts are refused.
  const std::pair<const char*, int> cases[] = {{"54.6", 546}, {"43", 430}, {"43.0", 430}, {"54.67", 546},
                                               {"0", 0},      {"54.", 540}, {"", -1},     {"-5", -1},
                                               {"5a", -1},    {"6553.5", 65535}, {"6553.6", -1}};
  for (const auto& [text, expected] : cases) {
    uint16_t value = 0;
    EXPECT_EQ(ParseInverterVoltage(text, value), expected >= 0) << text;
    if (expected >= 0) {
      EXPECT_EQ(value, expected) << text;
    }
  }
  const std::array<uint8_t, 9> defaults = {0x08, 0x02, 0x22, 0x00, 0x64, 0x01, 0xAE, 0x00, 0x64};
  // A default InverterLimits must encode to exactly these nine bytes.
  EXPECT_EQ(InverterLimitsBuffer(InverterLimits{}), defaults);
  // 430 tenths are written back with one decimal.
  EXPECT_EQ(InverterVoltageText(430), "43.0");
  // The lists hold seven RS485 and eleven CAN protocol text keys, each starting with its number in
  // the list.
  EXPECT_EQ(Rs485Protocols().size(), 7u);
  EXPECT_EQ(CanProtocols().size(), 11u);
  EXPECT_EQ(Tr(CanProtocols()[1], kLangSimplified), "2.维克托-VicTron");
  EXPECT_EQ(Tr(Rs485Protocols()[0], kLangEnglish), "1.PYLON_RS485");
}

TEST(ModbusRequest, DefaultsAndFormats) {
  const ModbusRequest r = BuildModbusRequest({});
  const ModbusRequest expected = {0x03, 0x03, 0x00, 0x00, 0x00, 0x01, 0x85, 0xE8};
  EXPECT_EQ(r, expected);
  // The spaced form writes uppercase bytes, each followed by two spaces, the last included. The
  // packed form has no separators.
  EXPECT_EQ(ModbusSpacedHex(r), "03  03  00  00  00  01  85  E8  ");
  const uint8_t exception[] = {0x03, 0x83, 0x02, 0x61};
  EXPECT_EQ(ModbusPackedHex(exception), "03830261");
  // Only the low byte of address and function, low 16 bits of the others.
  const ModbusRequest wide = BuildModbusRequest({0x103, 0x204, 0x12345, 0x10002});
  EXPECT_EQ(wide[0], 0x03);
  EXPECT_EQ(wide[1], 0x04);
  EXPECT_EQ(wide[2], 0x23);
  EXPECT_EQ(wide[3], 0x45);
  EXPECT_EQ(wide[5], 0x02);
  // A done request shows no message.
  EXPECT_EQ(ModbusMessage({ModbusOutcome::kDone}).textKey, nullptr);
  EXPECT_EQ(Tr(ModbusMessage({ModbusOutcome::kCrcError}).textKey, kLangEnglish),
            "The reply's CRC is wrong: the reply was damaged on the line. Try again.");
  EXPECT_EQ(Tr(ModbusMessage({ModbusOutcome::kNoHeader}).textKey, kLangEnglish),
            "The board sent no reply header. Check the address and the connection, then try again.");
  // The raw request names no register of the board.
  EXPECT_FALSE(ModbusMessage({ModbusOutcome::kNoHeader, {TransactionError::kNoReply, 0}}).namesFailure);
}

// Done gives 0 when records came and 3 when the count is 0. Failed gives 4, cancelled 5 and port
// error 1. In these cases the count only decides between 0 and 3 for kDone.
TEST(HistoryMessages, StatusesAndClock) {
  using S = HistoryOutcome;
  struct Case {
    S outcome;
    uint16_t count;
    int status;  // bmsctl's JSON number
    const char* en;
  } cases[] = {
      {S::kDone, 3, 0, "Reading finished."},
      {S::kDone, 0, 3, "The board holds no records."},
      {S::kFailed, 3, 4, "Reading the records failed. Check the connection and try again."},
      {S::kCancelled, 3, 5, "Reading cancelled; the records received so far are kept."},
      {S::kPortError, 0, 1, "Cannot open the serial port. Check the port settings and the cable, then try again."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tr(HistoryReadMessage({c.outcome}, c.count).textKey, kLangEnglish), c.en) << c.status;
    EXPECT_EQ(HistoryStatusCode({c.outcome}, c.count), c.status);
  }
  // PC clock years before 2000 are refused: the last second of 1999 fails and the first second of
  // 2000 passes.
  EXPECT_STREQ(CheckPcClock({1999, 12, 31, 23, 59, 59}), "history.clock.pc_year");
  EXPECT_EQ(CheckPcClock({2000, 1, 1, 0, 0, 0}), nullptr);
  // Progress is a percentage of the total: 250 of 500 gives 50.
  EXPECT_EQ(HistoryProgress(250, 500), 50);
}

TEST(WireTrace, PasswordBytesAreMasked) {
  // DD 00 5A 07 04 | 03 'a' 'b' 'c' | checksum 77: mask the three secret bytes.
  const std::vector<uint8_t> frame = {0xDD, 0x00, 0x5A, 0x07, 0x04, 0x03, 'a', 'b', 'c', 0xFE, 0xE7, 0x77};
  // With no mask alive, the trace is the plain hex of the frame.
  EXPECT_EQ(MaskedTxString(frame), HexString(frame));
  {
    // While the mask object lives, the three password bytes and the two bytes after them are
    // starred and the final byte stays shown. After the block ends, the trace is plain again.
    TraceMask mask(1, 3);
    EXPECT_EQ(MaskedTxString(frame), "DD 00 5A 07 04 03 ** ** ** ** ** 77");
  }
  EXPECT_EQ(MaskedTxString(frame), HexString(frame));
}

TEST(PortSession, GivesUpWhileAnotherJobHoldsTheFlag) {
  // The flag is taken here as another job would take it.
  ASSERT_TRUE(TryMarkPortBusy());
  LinkSettings link;
  link.portIndex = 0;
  link.portName = "/dev/null-not-a-port";
  {
    PortSession session;
    // Open reports kOccupied and must not release a flag it did not take.
    EXPECT_EQ(session.Open(link, 60), SessionOpen::kOccupied);
  }
  EXPECT_FALSE(IsPortFree()) << "the other job's flag must stay taken";
  ReleasePort();
  {
    PortSession session;
    // With the flag free, a port name that is no port fails to open, and the failed Open leaves
    // the flag free again.
    EXPECT_EQ(session.Open(link, 60), SessionOpen::kOpenFailed);
    EXPECT_TRUE(IsPortFree());
  }
}

// Every catalogue entry needs non-empty simplified Chinese, traditional Chinese and English text.
// Every label key of the history and legacy pack columns must be found.
TEST(MaintenanceTexts, EveryLanguageHasEveryText) {
  for (const auto& t : MaintenanceTexts()) {
    EXPECT_NE(std::string_view(t.zhCN), "") << t.key;
    EXPECT_NE(std::string_view(t.zhTW), "") << t.key;
    EXPECT_NE(std::string_view(t.en), "") << t.key;
  }
  for (const auto& c : HistoryColumns()) EXPECT_NE(FindText(c.labelKey), nullptr) << c.labelKey;
  for (const auto& c : LegacyPackColumns()) EXPECT_NE(FindText(c.labelKey), nullptr) << c.labelKey;
}


// What is typed for a 16-bit setting or a calibration reference: digits
// only, within what the register carries; the refusal names the field.
TEST(TypedNumbers, DigitsWithinTheRegister) {
  // Only digits are taken, with surrounding spaces trimmed. A sign, a decimal point or a letter is
  // refused. Anything above max is refused, even a number too long for any integer.
  // kMaxReferenceCurrentMa takes 655359 and refuses 655360.
  struct Case {
    const char* text;
    uint32_t max;
    bool taken;
    uint32_t value;
  } cases[] = {{"0", kMaxBoardWord, true, 0},           {"65535", kMaxBoardWord, true, 65535},
               {" 120 ", kMaxBoardWord, true, 120},     {"65536", kMaxBoardWord, false, 0},
               {"", kMaxBoardWord, false, 0},           {"-1", kMaxBoardWord, false, 0},
               {"1.5", kMaxBoardWord, false, 0},        {"12a", kMaxBoardWord, false, 0},
               {"99999999999999999999999", kMaxBoardWord, false, 0},
               {"655359", kMaxReferenceCurrentMa, true, 655359}, {"655360", kMaxReferenceCurrentMa, false, 0}};
  for (const Case& c : cases) {
    // Seeded with 7 so a refused text can be seen to leave the value untouched.
    uint32_t value = 7;
    EXPECT_EQ(ParseTypedNumber(c.text, c.max, value), c.taken) << '"' << c.text << '"';
    EXPECT_EQ(value, c.taken ? c.value : 7u) << '"' << c.text << "\": a refused text leaves the value";
  }
  // The refusal names the field and the range from 0 to the max it was given.
  EXPECT_EQ(TypedNumberRefusal("Charge current", kMaxBoardWord, kLangEnglish),
            "Charge current: please enter an integer between 0 and 65535.");
}

}  // namespace
}  // namespace mt
