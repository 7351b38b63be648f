#include "core/maintenance/board_settings.h"

#include <cstdio>
#include <string.h>

#include "core/comm/trace.h"
#include "core/comm/transactions.h"
#include "core/comm/byte_order.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"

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

MaintenanceMessage SetHourCount(SerialLink& port, uint8_t address, uint32_t hours, std::string_view password,
                                const CancelToken* cancel) {
  if (const char* refusal = CheckTimePassword(password)) return ErrorMessage(refusal);
  if (IsCancelled(cancel)) return CancelledMessage();
  SecretBuffer<1 + 2 + kPasswordLength> counted;
  counted.bytes[0] = 10;
  WriteBe16(&counted.bytes[1], static_cast<uint16_t>(hours));
  std::copy(password.begin(), password.end(), counted.bytes.begin() + kTimePasswordOffset);
  TransactionResult written;
  {
    TraceMask mask(kTimePasswordOffset, kPasswordLength);
    written = WriteBlock(port, address, kRegHourCount, counted.bytes);
  }
  const bool ok = static_cast<bool>(written);
  return PromptMessage(ok ? "settings.set_time.ok" : "settings.set_time.failed", ok, {written.error, kRegHourCount});
}

MaintenanceMessage ReadHourCount(SerialLink& port, uint8_t address, uint32_t& hoursField, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return CancelledMessage();
  uint16_t value = 0;
  if (const TransactionResult read = ReadWord(port, address, kRegHourCount, value); !read) {
    return PromptMessage("settings.read_time.failed", false, {read.error, kRegHourCount});
  }
  hoursField = value;
  return {nullptr, nullptr, MessageIcon::kNone, true};
}

const char* CheckBoardPasswords(const BoardPasswords& passwords) {
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    if (passwords[i].size() != kPasswordLength) return kPasswordLengthKeys[i];
  }
  return nullptr;
}

MaintenanceMessage SetBoardPasswords(SerialLink& port, uint8_t address, const BoardPasswords& passwords,
                                     const CancelToken* cancel) {
  if (const char* refusal = CheckBoardPasswords(passwords)) return ErrorMessage(refusal);
  if (IsCancelled(cancel)) return CancelledMessage();
  SecretBuffer<1 + kBoardPasswords * kPasswordLength> counted;
  counted.bytes[0] = static_cast<uint8_t>(kBoardPasswords * kPasswordLength);
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    std::copy(passwords[i].begin(), passwords[i].end(), counted.bytes.begin() + 1 + i * kPasswordLength);
  }
  TransactionResult written;
  {
    TraceMask mask(1, kBoardPasswords * kPasswordLength);
    written = WriteBlock(port, address, kRegPasswords, counted.bytes);
  }
  const bool ok = static_cast<bool>(written);
  return PromptMessage(ok ? "settings.passwords.ok" : "settings.passwords.failed", ok, {written.error, kRegPasswords});
}

MaintenanceMessage ReadProtocols(SerialLink& port, uint8_t address, ProtocolSelection& selection, std::string& text,
                                 const CancelToken* cancel) {
  if (IsCancelled(cancel)) return CancelledMessage();
  MaintenanceMessage outcome = PromptMessage(nullptr, true);
  auto failed = [&outcome](TransactionResult r, uint8_t reg) {
    outcome.success = false;
    if (!r) outcome.failure = {r.error, reg};
  };
  uint16_t value = 0;
  if (const TransactionResult read = ReadWord(port, address, kRegRs485Protocol, value); !read) {
    text = Text("settings.rs485.read_failed");
    failed(read, kRegRs485Protocol);
  } else {
    text = Text("settings.rs485.read_ok");
    if (value >= 1 && value <= kMaxProtocolNumber) selection.rs485 = value - 1;
    else {
      text = Text("settings.rs485.invalid");
      failed(read, kRegRs485Protocol);
    }
  }
  if (IsCancelled(cancel)) return CancelledMessage();
  if (const TransactionResult read = ReadWord(port, address, kRegCanProtocol, value); !read) {
    text = Text("settings.can.read_failed");
    failed(read, kRegCanProtocol);
    return outcome;
  }
  text += Text("settings.can.read_ok");
  if (value >= 1 && value <= kMaxProtocolNumber) selection.can = value - 1;
  else {
    text = Text("settings.can.invalid");
    outcome.success = false;
  }
  return outcome;
}

MaintenanceMessage SetProtocols(SerialLink& port, uint8_t address, const ProtocolSelection& selection,
                                std::string& text, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return CancelledMessage();
  MaintenanceMessage outcome = PromptMessage(nullptr, true);
  const TransactionResult rs485 =
      WriteWord(port, address, kRegRs485Protocol, static_cast<uint16_t>(selection.rs485 + 1));
  text = Text(rs485 ? "settings.rs485.set_ok" : "settings.rs485.set_failed");
  if (!rs485) outcome = PromptMessage(nullptr, false, {rs485.error, kRegRs485Protocol});
  if (IsCancelled(cancel)) return CancelledMessage();
  const TransactionResult can = WriteWord(port, address, kRegCanProtocol, static_cast<uint16_t>(selection.can + 1));
  text += Text(can ? "settings.can.set_ok" : "settings.can.set_failed");
  if (!can) outcome = PromptMessage(nullptr, false, {can.error, kRegCanProtocol});
  return outcome;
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

std::string InverterVoltageRefusal(std::string_view field, Language lang) {
  return TrFill("param.field.not_decimal", lang, {{"field", field}});
}

std::string InverterVoltageText(uint16_t tenthsOfVolt) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.1f", tenthsOfVolt * 0.1);
  return text;
}

std::array<uint8_t, 9> InverterLimitsBuffer(const InverterLimits& limits) {
  std::array<uint8_t, 9> counted{};
  counted[0] = 8;
  WriteBe16(&counted[1], limits.chargeVoltage);
  WriteBe16(&counted[3], limits.chargeCurrent);
  WriteBe16(&counted[5], limits.cutoffVoltage);
  WriteBe16(&counted[7], limits.dischargeCurrent);
  return counted;
}

MaintenanceMessage ReadInverterLimits(SerialLink& port, uint8_t address, InverterLimits& limits,
                                      const CancelToken* cancel) {
  if (IsCancelled(cancel)) return CancelledMessage();
  std::vector<uint8_t> out;
  // A reply shorter than the four values counts as failed: nothing is read past its end.
  const TransactionResult read = ReadBlock(port, address, kRegInverterLimits, out);
  if (!read || out.size() < 9) {
    const TransactionError error = read ? TransactionError::kNoReply : read.error;
    return PromptMessage("settings.inverter.read_failed", false, {error, kRegInverterLimits});
  }
  auto word = [&](size_t k) { return ReadBe16(&out[1 + 2 * k]); };
  limits = {word(0), word(1), word(2), word(3)};
  return PromptMessage("settings.inverter.read_ok", true);
}

MaintenanceMessage SetInverterLimits(SerialLink& port, uint8_t address, const InverterLimits& limits,
                                     const CancelToken* cancel) {
  if (IsCancelled(cancel)) return CancelledMessage();
  const TransactionResult written = WriteBlock(port, address, kRegInverterLimits, InverterLimitsBuffer(limits));
  const bool ok = static_cast<bool>(written);
  return PromptMessage(ok ? "settings.inverter.set_ok" : "settings.inverter.set_failed", ok,
                       {written.error, kRegInverterLimits});
}

}  // namespace mt
