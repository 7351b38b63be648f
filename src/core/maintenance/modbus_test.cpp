/*
 * Builds the eight-byte Modbus request, sends it once and collects the reply in two stages, then
 * maps the outcome to the panel's message and bmsctl's number. RunModbusTest fills the ModbusReply
 * that the panel shows, and ModbusMessage reads that same reply for an exception code. Every
 * failure carries register 0, since the request is not addressed to a board register.
 */
#include "core/maintenance/modbus_test.h"

#include <algorithm>
#include <cstdio>

#include "core/comm/byte_order.h"
#include "core/comm/crc16.h"
#include "core/comm/delay.h"
#include "core/comm/trace.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

// Four bytes are enough to show address, function and byte count, or the exception code, in either
// kind of reply.
constexpr size_t kHeaderBytes = 4;

std::string HexEach(std::span<const uint8_t> bytes, const char* format) {
  std::string text;
  char one[8];
  for (uint8_t b : bytes) {
    std::snprintf(one, sizeof one, format, b);
    text += one;
  }
  return text;
}

}  // namespace

ModbusRequest BuildModbusRequest(const ModbusRequestFields& f) {
  // Address and function keep their low byte; register and data follow as big-endian words, and
  // the CRC goes last, low byte first.
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(f.address & 0xFF), static_cast<uint8_t>(f.function & 0xFF)};
  AppendBe16(bytes, LowWord(f.reg));
  AppendBe16(bytes, LowWord(f.data));
  AppendCrc16(bytes, 0, CrcOrder::kLowFirst);
  ModbusRequest r{};
  // Two single bytes, two words and the CRC make exactly the eight bytes the array holds.
  std::copy_n(bytes.begin(), r.size(), r.begin());
  return r;
}

std::string ModbusSpacedHex(std::span<const uint8_t> bytes) { return HexEach(bytes, "%02X  "); }
std::string ModbusPackedHex(std::span<const uint8_t> bytes) { return HexEach(bytes, "%02X"); }

int ModbusCode(ModbusOutcome outcome) {
  using O = ModbusOutcome;
  switch (outcome) {
    case O::kDone: return 0;
    case O::kWriteFailed: return 1;
    case O::kNoHeader: return 2;
    case O::kException: return 3;
    case O::kDataMissing: return 4;
    case O::kCrcError: return 5;
    case O::kPortError: return 6;
    case O::kPortBusy: return 7;
    case O::kCancelled: return 8;
  }
  // This is reached only for a value outside the enumerators.
  return 1;
}

ModbusResult RunModbusTest(SerialLink& port, const ModbusRequest& request, ModbusReply& x, const CancelToken* cancel) {
  using O = ModbusOutcome;
  using E = TransactionError;
  // The reply is reset so that a failed run never shows the bytes of an earlier one.
  x = {};
  // Every return goes through here, so each result carries register 0.
  auto end = [&port](O outcome, E error) {
    // On a line that went away: name the loss (adapter gone, connection dropped).
    if (error == E::kWriteFailed || error == E::kNoReply) error = LineError(port, error);
    return ModbusResult{outcome, {error, 0}};
  };
  // The token is checked only before the write; once sent, the exchange runs to its end.
  if (IsCancelled(cancel)) return end(O::kCancelled, E::kCancelled);
  TraceBytes("TX", request);
  if (!port.Write(request.data(), request.size())) return end(O::kWriteFailed, E::kWriteFailed);
  if (!CollectBytes(port, x.bytes, kHeaderBytes, TickMs() + kModbusHeaderDeadlineMs)) {
    TraceBytes("RX", x.bytes);
    return end(O::kNoHeader, E::kNoReply);
  }
  // A request with function 0x03 has failed when the reply's function is 0x83.
  if (x.bytes[1] == (request[1] | kModbusExceptionBit)) {
    TraceBytes("RX", x.bytes);
    x.rxChanged = true;
    x.rxText = ModbusPackedHex(x.bytes);
    return end(O::kException, E::kErrorStatus);
  }
  // The count is capped at 200, so a corrupt count cannot demand more. The wait target is the four
  // header bytes plus count plus one: for a count of 2, that is 7 bytes in total.
  const size_t count = std::min<size_t>(x.bytes[2], kModbusMaxByteCount);
  const bool complete =
      static_cast<bool>(CollectBytes(port, x.bytes, kHeaderBytes + count + 1, TickMs() + kModbusDataDeadlineMs));
  TraceBytes("RX", x.bytes);
  x.rxChanged = true;
  x.rxText = ModbusSpacedHex(x.bytes);
  if (!complete) return end(O::kDataMissing, E::kNoReply);
  // Address, function, byte count and data, then the CRC.
  const bool match = Crc16Matches(std::span(x.bytes).first(count + 5), CrcOrder::kLowFirst);
  return match ? end(O::kDone, E::kNone) : end(O::kCrcError, E::kChecksum);
}

MaintenanceMessage ModbusMessage(const ModbusResult& result, const ModbusReply& reply) {
  using O = ModbusOutcome;
  MaintenanceMessage m;
  switch (result.outcome) {
    case O::kWriteFailed: m = PromptMessage("modbus.write_failed"); break;
    case O::kNoHeader: m = PromptMessage("modbus.no_header"); break;
    // An exception reply's code names the reason.
    case O::kException:
      // Byte 2 of an exception reply is its code; a reply of two bytes or fewer gets the general
      // text.
      m = PromptMessage(reply.bytes.size() > 2 ? ModbusExceptionKey(reply.bytes[2]) : "modbus.exception");
      break;
    case O::kDataMissing: m = PromptMessage("modbus.data_missing"); break;
    case O::kCrcError: m = PromptMessage("modbus.crc_error"); break;
    case O::kPortBusy:
    case O::kPortError: m = SessionMessage(BoardJobKind::kModbus, result.outcome); break;
    case O::kCancelled: m = CancelledMessage(); break;
    case O::kDone: break;
  }
  // This is cleared for every outcome, the port ones included, since the request names no board
  // register.
  m.namesFailure = false;
  return m;
}

const char* ModbusExceptionKey(uint8_t code) {
  // Only codes 1 to 6, 8, 10 and 11 have their own key; any other code shares the general one.
  switch (code) {
    case 0x01: return "modbus.exception.1";
    case 0x02: return "modbus.exception.2";
    case 0x03: return "modbus.exception.3";
    case 0x04: return "modbus.exception.4";
    case 0x05: return "modbus.exception.5";
    case 0x06: return "modbus.exception.6";
    case 0x08: return "modbus.exception.8";
    case 0x0A: return "modbus.exception.10";
    case 0x0B: return "modbus.exception.11";
    default: return "modbus.exception";
  }
}

}  // namespace mt
