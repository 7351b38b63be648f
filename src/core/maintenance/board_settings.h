#pragma once
// Board settings outside the parameter set: the hour count (set under an
// eight-character password, read back), the six passwords, the inverter
// protocols on the RS485 and CAN ports, and the charge and discharge limits
// reported to an inverter. None of these enters the setting mode. Each
// takes an optional cancel token, checked before each transaction: a
// cancelled job ends kCancelled and sends nothing more. The message each
// ends with is SettingsMessage (maintenance_port.h).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/comm/cancel_token.h"
#include "core/comm/registers.h"
#include "core/comm/serial_link.h"
#include "core/maintenance/maintenance_port.h"
#include "core/text/language.h"

namespace mt {

// The hour count and the inverter's two current limits travel as 16-bit
// words: what is typed for them is taken up to this (ParseTypedNumber).
inline constexpr uint32_t kMaxBoardWord = 0xFFFF;
inline constexpr size_t kPasswordLength = 8;
inline constexpr size_t kBoardPasswords = 6;  // authority, then 1 to 5

// Protocol lists, in list order (protocol number = index + 1), as catalogue
// keys of the entries' texts.
std::span<const char* const> Rs485Protocols();
std::span<const char* const> CanProtocols();

// --- hour count ---
// nullptr when the password may be sent, else the refusal text key.
const char* CheckTimePassword(std::string_view password);
// WriteBlock 0x06: count 10, hours (high, low), 8 password characters. The
// password bytes are masked in the wire trace.
SettingsResult SetHourCount(SerialLink& port, uint8_t address, uint32_t hours, std::string_view password,
                                const CancelToken* cancel = nullptr);
// ReadWord 0x06. `hoursField` changes only when the read succeeds, so after a
// failure it shows what it showed before.
SettingsResult ReadHourCount(SerialLink& port, uint8_t address, uint32_t& hoursField,
                                 const CancelToken* cancel = nullptr);

// --- passwords ---
// Authority password first, then 1 to 5.
using BoardPasswords = std::array<std::string, kBoardPasswords>;
// Checks in that order; nullptr or the text key of the first that is not 8
// characters long.
const char* CheckBoardPasswords(const BoardPasswords& passwords);
// WriteBlock 0x07: count 48, the six passwords. Masked in the wire trace.
SettingsResult SetBoardPasswords(SerialLink& port, uint8_t address, const BoardPasswords& passwords,
                                     const CancelToken* cancel = nullptr);

// --- protocols ---
// List selections, index from 0; -1 = no entry selected.
struct ProtocolSelection {
  int rs485 = 0;
  int can = 0;
};
// Reads 0x0A and 0x0B. A number 1 to 31 selects entry number - 1; any other
// leaves the selection as it was. `text` is the outcome text the panel shows,
// in the language `lang`; the result says whether both reads succeeded with
// valid numbers, and names the failed read.
SettingsResult ReadProtocols(SerialLink& port, uint8_t address, ProtocolSelection& selection, std::string& text,
                             Language lang, const CancelToken* cancel = nullptr);
// Writes index + 1 to 0x0A and 0x0B (0 for a list with no selection).
SettingsResult SetProtocols(SerialLink& port, uint8_t address, const ProtocolSelection& selection,
                            std::string& text, Language lang, const CancelToken* cancel = nullptr);

// --- inverter limits ---
struct InverterLimits {
  uint16_t chargeVoltage = 546;    // 0.1 V
  uint16_t chargeCurrent = 100;    // A
  uint16_t cutoffVoltage = 430;    // 0.1 V
  uint16_t dischargeCurrent = 100; // A
};
// A voltage field in volts with at most one decimal: "54.6" -> 546, "43" ->
// 430; further digits are ignored. False for text that is not a plain
// non-negative number or does not fit 16 bits.
bool ParseInverterVoltage(std::string_view text, uint16_t& tenthsOfVolt);
// The refusal of a voltage ParseInverterVoltage did not take, naming the field.
std::string InverterVoltageRefusal(std::string_view field, Language lang);
// "%0.1f" of a value in 0.1 V.
std::string InverterVoltageText(uint16_t tenthsOfVolt);
// ReadBlock 0x0C; `limits` changes only on success. Text "READ UPS Data  Success" / "Read UPS Data  Fail".
SettingsResult ReadInverterLimits(SerialLink& port, uint8_t address, InverterLimits& limits,
                                      const CancelToken* cancel = nullptr);
// WriteBlock 0x0C: count 8, the four values high byte first.
SettingsResult SetInverterLimits(SerialLink& port, uint8_t address, const InverterLimits& limits,
                                     const CancelToken* cancel = nullptr);
std::array<uint8_t, 9> InverterLimitsBuffer(const InverterLimits& limits);

}  // namespace mt
