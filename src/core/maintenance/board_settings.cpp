#include "core/maintenance/board_settings.h"

#include <cstdio>
#include <string.h>

#include "core/comm/trace.h"
#include "core/comm/transactions.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

// The protocol lists, as catalogue keys ("1.派能_-PYLON_RS485" and so on).
constexpr const char* kRs485[] = {
    "settings.rs485.entry.1", "settings.rs485.entry.2", "settings.rs485.entry.3", "settings.rs485.entry.4",
    "settings.rs485.entry.5", "settings.rs485.entry.6", "settings.rs485.entry.7",
};
constexpr const char* kCan[] = {
    "settings.can.entry.1", "settings.can.entry.2", "settings.can.entry.3",  "settings.can.entry.4",
    "settings.can.entry.5", "settings.can.entry.6", "settings.can.entry.7",  "settings.can.entry.8",
    "settings.can.entry.9", "settings.can.entry.10", "settings.can.entry.11",
};
constexpr const char* kPasswordLengthKeys[kBoardPasswords] = {
    "settings.password_length.0", "settings.password_length.1", "settings.password_length.2",
    "settings.password_length.3", "settings.password_length.4", "settings.password_length.5",
};
constexpr int kMaxProtocolNumber = 31;
// Data offset of the first password byte in the 0x06 frame data (count, hours hi, lo).
constexpr size_t kTimePasswordOffset = 3;

// The text of a key in any language: these outcome texts are the same in all three.
std::string Text(const char* key) { return std::string(Tr(key, kLangEnglish)); }

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value & 0xFF);
}

// A buffer that holds a password: wiped when it goes out of scope.
template <size_t N>
struct SecretBuffer {
  std::array<uint8_t, N> bytes{};
  ~SecretBuffer() { explicit_bzero(bytes.data(), bytes.size()); }
};

}  // namespace

std::span<const char* const> Rs485Protocols() { return kRs485; }
std::span<const char* const> CanProtocols() { return kCan; }

const char* CheckTimePassword(std::string_view password) {
  return password.size() == kPasswordLength ? nullptr : "settings.time_password_length";
}

MaintenanceMessage SetHourCount(SerialLink& port, uint8_t address, uint32_t hours, std::string_view password) {
  if (const char* refusal = CheckTimePassword(password)) return ErrorMessage(refusal);
  SecretBuffer<1 + 2 + kPasswordLength> counted;
  counted.bytes[0] = 10;
  PutWord(&counted.bytes[1], static_cast<uint16_t>(hours));
  std::copy(password.begin(), password.end(), counted.bytes.begin() + kTimePasswordOffset);
  bool ok = false;
  {
    TraceMask mask(kTimePasswordOffset, kPasswordLength);
    ok = WriteBlock(port, address, kRegHourCount, counted.bytes);
  }
  return PromptMessage(ok ? "settings.set_time.ok" : "settings.set_time.failed", ok);
}

MaintenanceMessage ReadHourCount(SerialLink& port, uint8_t address, uint32_t& hoursField) {
  uint16_t value = 0;
  if (!ReadWord(port, address, kRegHourCount, value)) return PromptMessage("settings.read_time.failed", false);
  hoursField = value;
  return {nullptr, nullptr, MessageIcon::kNone, true};
}

const char* CheckBoardPasswords(const BoardPasswords& passwords) {
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    if (passwords[i].size() != kPasswordLength) return kPasswordLengthKeys[i];
  }
  return nullptr;
}

MaintenanceMessage SetBoardPasswords(SerialLink& port, uint8_t address, const BoardPasswords& passwords) {
  if (const char* refusal = CheckBoardPasswords(passwords)) return ErrorMessage(refusal);
  SecretBuffer<1 + kBoardPasswords * kPasswordLength> counted;
  counted.bytes[0] = static_cast<uint8_t>(kBoardPasswords * kPasswordLength);
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    std::copy(passwords[i].begin(), passwords[i].end(), counted.bytes.begin() + 1 + i * kPasswordLength);
  }
  bool ok = false;
  {
    TraceMask mask(1, kBoardPasswords * kPasswordLength);
    ok = WriteBlock(port, address, kRegPasswords, counted.bytes);
  }
  return PromptMessage(ok ? "settings.passwords.ok" : "settings.passwords.failed", ok);
}

void ReadProtocols(SerialLink& port, uint8_t address, ProtocolSelection& selection, std::string& text) {
  uint16_t value = 0;
  if (!ReadWord(port, address, kRegRs485Protocol, value)) {
    text = Text("settings.rs485.read_failed");
  } else {
    text = Text("settings.rs485.read_ok");
    if (value >= 1 && value <= kMaxProtocolNumber) selection.rs485 = value - 1;
    else text = Text("settings.rs485.invalid");
  }
  if (!ReadWord(port, address, kRegCanProtocol, value)) {
    text = Text("settings.can.read_failed");
    return;
  }
  text += Text("settings.can.read_ok");
  if (value >= 1 && value <= kMaxProtocolNumber) selection.can = value - 1;
  else text = Text("settings.can.invalid");
}

void SetProtocols(SerialLink& port, uint8_t address, const ProtocolSelection& selection, std::string& text) {
  const bool rs485 = WriteWord(port, address, kRegRs485Protocol, static_cast<uint16_t>(selection.rs485 + 1));
  text = Text(rs485 ? "settings.rs485.set_ok" : "settings.rs485.set_failed");
  const bool can = WriteWord(port, address, kRegCanProtocol, static_cast<uint16_t>(selection.can + 1));
  text += Text(can ? "settings.can.set_ok" : "settings.can.set_failed");
}

bool ParseInverterVoltage(std::string_view text, uint16_t& tenthsOfVolt) {
  uint32_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + static_cast<uint32_t>(text[i] - '0');
    if (whole > 0xFFFF) return false;
  }
  if (i == 0) return false;
  uint32_t tenth = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') tenth = static_cast<uint32_t>(text[i] - '0');
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  if (i != text.size()) return false;
  const uint32_t value = whole * 10 + tenth;
  if (value > 0xFFFF) return false;
  tenthsOfVolt = static_cast<uint16_t>(value);
  return true;
}

std::string InverterVoltageText(uint16_t tenthsOfVolt) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.1f", tenthsOfVolt * 0.1);
  return text;
}

std::array<uint8_t, 9> InverterLimitsBuffer(const InverterLimits& limits) {
  std::array<uint8_t, 9> counted{};
  counted[0] = 8;
  PutWord(&counted[1], limits.chargeVoltage);
  PutWord(&counted[3], limits.chargeCurrent);
  PutWord(&counted[5], limits.cutoffVoltage);
  PutWord(&counted[7], limits.dischargeCurrent);
  return counted;
}

MaintenanceMessage ReadInverterLimits(SerialLink& port, uint8_t address, InverterLimits& limits) {
  std::vector<uint8_t> out;
  // A reply shorter than the four values counts as failed: nothing is read past its end.
  if (!ReadBlock(port, address, kRegInverterLimits, out) || out.size() < 9) {
    return PromptMessage("settings.inverter.read_failed", false);
  }
  auto word = [&](size_t k) { return static_cast<uint16_t>(out[1 + 2 * k] << 8 | out[2 + 2 * k]); };
  limits = {word(0), word(1), word(2), word(3)};
  return PromptMessage("settings.inverter.read_ok", true);
}

MaintenanceMessage SetInverterLimits(SerialLink& port, uint8_t address, const InverterLimits& limits) {
  const bool ok = WriteBlock(port, address, kRegInverterLimits, InverterLimitsBuffer(limits));
  return PromptMessage(ok ? "settings.inverter.set_ok" : "settings.inverter.set_failed", ok);
}

}  // namespace mt
