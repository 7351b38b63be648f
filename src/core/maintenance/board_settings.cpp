/*
 * Carries out the board-settings jobs as one or two register transactions on a SerialLink, and
 * maps each job's SettingsResult to the message it ends with. Every job checks its cancel token
 * before each transaction and returns kCancelled without sending anything further. Password frames
 * are built in buffers that are wiped when they leave scope, and they are written under a
 * TraceMask so the password bytes stay out of the wire trace. The protocol jobs also fill a
 * localized outcome text from the catalogue. The other jobs leave their texts to SettingsMessage
 * and the kSettingsTexts table.
 */
#include "core/maintenance/board_settings.h"

#include <cstdio>
#include <iterator>

#include "core/comm/trace.h"
#include "core/comm/transactions.h"
#include "core/comm/byte_order.h"
#include "core/maintenance/secret_wipe.h"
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
// Protocol numbers read from the board are taken only in the range 1 to this value. Any other
// number leaves the list selection as it was.
constexpr int kMaxProtocolNumber = 31;
// Data offset of the first password byte in the 0x06 frame data (count, hours hi, lo).
constexpr size_t kTimePasswordOffset = 3;

using O = SettingsOutcome;

// Done, or failed naming the transaction.
SettingsResult Ended(TransactionResult result, uint8_t reg) {
  // A TransactionResult tests true on success. On failure the register is kept beside the error,
  // so the message can name the transaction.
  if (result) return {O::kDone};
  return {O::kFailed, {result.error, reg}};
}

// The texts each job ends with; the session's own messages come from the
// job table.
struct SettingsTexts {
  SettingsJob job;
  BoardJobKind kind;
  const char* doneKey;     // nullptr: no message
  const char* failedKey;   // nullptr: no message of its own (the failure alone)
  const char* refusedKey;  // the refusal before anything is sent
};
// The table has one row per SettingsJob, indexed by the job's numeric value. The two
// static_asserts below stop a missing or reordered row from pairing a job with another job's
// texts. `kind` picks the session messages used for a busy port or a port error.
constexpr SettingsTexts kSettingsTexts[] = {
    {SettingsJob::kSetHours, BoardJobKind::kSettings, "settings.set_time.ok", "settings.set_time.failed",
     "settings.time_password_length"},
    {SettingsJob::kReadHours, BoardJobKind::kSettings, nullptr, "settings.read_time.failed", nullptr},
    {SettingsJob::kSetPasswords, BoardJobKind::kSettings, "settings.passwords.ok", "settings.passwords.failed",
     "settings.passwords.failed"},
    {SettingsJob::kReadProtocols, BoardJobKind::kSettings, nullptr, nullptr, nullptr},
    {SettingsJob::kSetProtocols, BoardJobKind::kSettings, nullptr, nullptr, nullptr},
    {SettingsJob::kReadInverter, BoardJobKind::kSettings, "settings.inverter.read_ok", "settings.inverter.read_failed",
     nullptr},
    {SettingsJob::kSetInverter, BoardJobKind::kSettings, "settings.inverter.set_ok", "settings.inverter.set_failed",
     nullptr},
    {SettingsJob::kClearHistory, BoardJobKind::kHistoryShort, "history.clear.ok", "history.clear.failed", nullptr},
    {SettingsJob::kSetClock, BoardJobKind::kHistoryShort, "history.clock.ok", "history.clock.failed",
     "history.clock.pc_year"},
};
static_assert(std::size(kSettingsTexts) == static_cast<size_t>(SettingsJob::kSetClock) + 1, "one row per job");
// This check is constexpr so the order is verified at compile time: row i must hold the job whose
// value is i.
constexpr bool SettingsRowsInOrder() {
  for (size_t i = 0; i < std::size(kSettingsTexts); ++i) {
    if (static_cast<size_t>(kSettingsTexts[i].job) != i) return false;
  }
  return true;
}
static_assert(SettingsRowsInOrder(), "the rows follow the jobs' order");

std::string Text(const char* key, Language lang) { return std::string(Tr(key, lang)); }

// A buffer that holds a password: wiped when it goes out of scope.
template <size_t N>
struct SecretBuffer {
  // The array is value-initialized, so every byte starts at zero. The destructor calls WipeSecret
  // on every exit path, including early returns after a failed transaction.
  std::array<uint8_t, N> bytes{};
  ~SecretBuffer() { WipeSecret(bytes.data(), bytes.size()); }
};

}  // namespace

// Picks the row by job, then the key by outcome. kRefused uses refusedKey and falls back to
// failedKey when the row has none. A busy port and a port error defer to the session's own
// messages for the row's kind.
MaintenanceMessage SettingsMessage(SettingsJob job, const SettingsResult& result) {
  const SettingsTexts& t = kSettingsTexts[static_cast<size_t>(job)];
  switch (result.outcome) {
    case O::kDone: return t.doneKey ? PromptMessage(t.doneKey) : NoMessage();
    case O::kFailed: return PromptMessage(t.failedKey);
    case O::kRefused: return ErrorMessage(t.refusedKey ? t.refusedKey : t.failedKey);
    case O::kPortBusy:
    case O::kPortError: return SessionMessage(t.kind, result.outcome);
    case O::kCancelled: return CancelledMessage();
  }
  // Reached only when the outcome holds a value outside the enumerators.
  return NoMessage();
}

std::span<const char* const> Rs485Protocols() { return kRs485; }
std::span<const char* const> CanProtocols() { return kCan; }

const char* CheckTimePassword(std::string_view password) {
  // Only the length is checked. The password must be exactly kPasswordLength (8) characters,
  // counted as the string_view's size in bytes.
  return password.size() == kPasswordLength ? nullptr : "settings.time_password_length";
}

SettingsResult SetHourCount(SerialLink& port, uint8_t address, uint32_t hours, std::string_view password,
                                const CancelToken* cancel) {
  // The refusal comes before the cancel check and before any transaction, so a password of the
  // wrong length sends nothing.
  if (CheckTimePassword(password)) return {O::kRefused};
  if (IsCancelled(cancel)) return {O::kCancelled};
  // The frame is 11 bytes: count 10, hours high and low byte, then the 8 password bytes from
  // offset 3. For example, 1000 hours puts 0x03 and 0xE8 at positions 1 and 2. Hours above 0xFFFF
  // keep only their low 16 bits.
  SecretBuffer<1 + 2 + kPasswordLength> counted;
  counted.bytes[0] = 10;
  WriteBe16(&counted.bytes[1], static_cast<uint16_t>(hours));
  std::copy(password.begin(), password.end(), counted.bytes.begin() + kTimePasswordOffset);
  TransactionResult written;
  {
    // The mask exists only inside this block, so trace output after the write is not masked. It
    // covers frame bytes 3 to 10.
    TraceMask mask(kTimePasswordOffset, kPasswordLength);
    written = WriteBlock(port, address, kRegHourCount, counted.bytes);
  }
  return Ended(written, kRegHourCount);
}

SettingsResult ReadHourCount(SerialLink& port, uint8_t address, uint32_t& hoursField, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return {O::kCancelled};
  uint16_t value = 0;
  // `value` is copied into hoursField only after the read succeeds.
  if (const TransactionResult read = ReadWord(port, address, kRegHourCount, value); !read) {
    return Ended(read, kRegHourCount);
  }
  hoursField = value;
  return {O::kDone};
}

const char* CheckBoardPasswords(const BoardPasswords& passwords) {
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    // Returns the key of the first wrong entry, checked authority password first, so the message
    // names that password.
    if (passwords[i].size() != kPasswordLength) return kPasswordLengthKeys[i];
  }
  return nullptr;
}

SettingsResult SetBoardPasswords(SerialLink& port, uint8_t address, const BoardPasswords& passwords,
                                     const CancelToken* cancel) {
  if (CheckBoardPasswords(passwords)) return {O::kRefused};
  if (IsCancelled(cancel)) return {O::kCancelled};
  // The frame is 49 bytes: count 48, then the six 8-byte passwords back to back, with password i
  // at offset 1 + 8·i.
  SecretBuffer<1 + kBoardPasswords * kPasswordLength> counted;
  counted.bytes[0] = static_cast<uint8_t>(kBoardPasswords * kPasswordLength);
  for (size_t i = 0; i < kBoardPasswords; ++i) {
    std::copy(passwords[i].begin(), passwords[i].end(), counted.bytes.begin() + 1 + i * kPasswordLength);
  }
  TransactionResult written;
  {
    // Masks all 48 password bytes that follow the count byte.
    TraceMask mask(1, kBoardPasswords * kPasswordLength);
    written = WriteBlock(port, address, kRegPasswords, counted.bytes);
  }
  return Ended(written, kRegPasswords);
}

SettingsResult ReadProtocols(SerialLink& port, uint8_t address, ProtocolSelection& selection, std::string& text,
                             Language lang, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return {O::kCancelled};
  // The outcome starts as done. The lambda marks it failed, but records the register only for a
  // transaction that actually failed. An invalid number therefore marks the outcome failed without
  // a failure entry.
  SettingsResult outcome{O::kDone};
  auto failed = [&outcome](TransactionResult r, uint8_t reg) {
    outcome.outcome = O::kFailed;
    if (!r) outcome.failure = {r.error, reg};
  };
  uint16_t value = 0;
  if (const TransactionResult read = ReadWord(port, address, kRegRs485Protocol, value); !read) {
    text = Text("settings.rs485.read_failed", lang);
    failed(read, kRegRs485Protocol);
  } else {
    text = Text("settings.rs485.read_ok", lang);
    // Board numbers are 1-based and the selection is 0-based, so a read of 3 selects index 2. A
    // value of 0 or above 31 leaves selection.rs485 as it was.
    if (value >= 1 && value <= kMaxProtocolNumber) selection.rs485 = value - 1;
    else {
      text = Text("settings.rs485.invalid", lang);
      failed(read, kRegRs485Protocol);
    }
  }
  // The CAN read is made even after the RS485 read failed. Its text then extends or replaces the
  // RS485 text, as below.
  if (IsCancelled(cancel)) return {O::kCancelled};
  if (const TransactionResult read = ReadWord(port, address, kRegCanProtocol, value); !read) {
    text = Text("settings.can.read_failed", lang);
    failed(read, kRegCanProtocol);
    return outcome;
  }
  // On success the CAN text is appended to the RS485 text. The failure and invalid branches assign
  // instead, so only the CAN text remains.
  text += Text("settings.can.read_ok", lang);
  if (value >= 1 && value <= kMaxProtocolNumber) selection.can = value - 1;
  else {
    text = Text("settings.can.invalid", lang);
    outcome.outcome = O::kFailed;
  }
  return outcome;
}

SettingsResult SetProtocols(SerialLink& port, uint8_t address, const ProtocolSelection& selection,
                            std::string& text, Language lang, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return {O::kCancelled};
  SettingsResult outcome{O::kDone};
  // Index -1 (nothing selected) is written as 0. The CAN write goes ahead even when this write
  // failed.
  const TransactionResult rs485 =
      WriteWord(port, address, kRegRs485Protocol, static_cast<uint16_t>(selection.rs485 + 1));
  text = Text(rs485 ? "settings.rs485.set_ok" : "settings.rs485.set_failed", lang);
  if (!rs485) outcome = Ended(rs485, kRegRs485Protocol);
  if (IsCancelled(cancel)) return {O::kCancelled};
  const TransactionResult can = WriteWord(port, address, kRegCanProtocol, static_cast<uint16_t>(selection.can + 1));
  text += Text(can ? "settings.can.set_ok" : "settings.can.set_failed", lang);
  // When both writes fail, the CAN failure is the one reported.
  if (!can) outcome = Ended(can, kRegCanProtocol);
  return outcome;
}

bool ParseInverterVoltage(std::string_view text, uint16_t& tenthsOfVolt) {
  uint32_t whole = 0;
  size_t i = 0;
  // Each digit is checked against 0xFFFF as it is added, so a long run of digits cannot overflow
  // uint32.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + static_cast<uint32_t>(text[i] - '0');
    if (whole > 0xFFFF) return false;
  }
  // At least one digit must come before any '.', so ".5" and an empty text are refused.
  if (i == 0) return false;
  uint32_t tenth = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Only the first decimal digit counts: "54.67" gives 546, and "54." gives 540.
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') tenth = static_cast<uint32_t>(text[i] - '0');
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  // Any other character, such as a sign or a space, leaves text unconsumed and the value is
  // refused.
  if (i != text.size()) return false;
  const uint32_t value = whole * 10 + tenth;
  // For example, "6553.6" gives 65536 and is refused, while "6553.5" gives 65535 and is taken.
  if (value > 0xFFFF) return false;
  tenthsOfVolt = static_cast<uint16_t>(value);
  return true;
}

std::string InverterVoltageRefusal(std::string_view field, Language lang) {
  return TrFill("param.field.not_decimal", lang, {{"field", field}});
}

std::string InverterVoltageText(uint16_t tenthsOfVolt) {
  char text[32];
  // 546 becomes "54.6". The 32-byte buffer holds the text for any uint16 value.
  std::snprintf(text, sizeof text, "%0.1f", tenthsOfVolt * 0.1);
  return text;
}

std::array<uint8_t, 9> InverterLimitsBuffer(const InverterLimits& limits) {
  // The layout matches the reply that ReadInverterLimits parses: count 8 at byte 0, then the four
  // big-endian words at offsets 1, 3, 5 and 7.
  std::array<uint8_t, 9> counted{};
  counted[0] = 8;
  WriteBe16(&counted[1], limits.chargeVoltage);
  WriteBe16(&counted[3], limits.chargeCurrent);
  WriteBe16(&counted[5], limits.cutoffVoltage);
  WriteBe16(&counted[7], limits.dischargeCurrent);
  return counted;
}

SettingsResult ReadInverterLimits(SerialLink& port, uint8_t address, InverterLimits& limits,
                                      const CancelToken* cancel) {
  if (IsCancelled(cancel)) return {O::kCancelled};
  std::vector<uint8_t> out;
  // A reply shorter than the four values counts as failed: nothing is read past its end.
  const TransactionResult read = ReadBlock(port, address, kRegInverterLimits, out);
  // A short reply to a transaction that succeeded is reported as kNoReply. On every failure path,
  // limits stays as it was.
  if (!read || out.size() < 9) {
    const TransactionError error = read ? TransactionError::kNoReply : read.error;
    return {O::kFailed, {error, kRegInverterLimits}};
  }
  // Word k sits at offset 1 + 2k, after the count byte, in the same order InverterLimitsBuffer
  // writes them.
  auto word = [&](size_t k) { return ReadBe16(&out[1 + 2 * k]); };
  limits = {word(0), word(1), word(2), word(3)};
  return {O::kDone};
}

SettingsResult SetInverterLimits(SerialLink& port, uint8_t address, const InverterLimits& limits,
                                     const CancelToken* cancel) {
  if (IsCancelled(cancel)) return {O::kCancelled};
  const TransactionResult written = WriteBlock(port, address, kRegInverterLimits, InverterLimitsBuffer(limits));
  return Ended(written, kRegInverterLimits);
}

}  // namespace mt
