#include "core/maintenance/modbus_test.h"

#include <algorithm>
#include <cstdio>

#include "core/comm/crc16.h"
#include "core/comm/delay.h"
#include "core/comm/trace.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

// An exception reply carries the request's function with its high bit set.
constexpr uint8_t kExceptionBit = 0x80;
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
  ModbusRequest r{};
  r[0] = static_cast<uint8_t>(f.address & 0xFF);
  r[1] = static_cast<uint8_t>(f.function & 0xFF);
  r[2] = static_cast<uint8_t>((f.reg >> 8) & 0xFF);
  r[3] = static_cast<uint8_t>(f.reg & 0xFF);
  r[4] = static_cast<uint8_t>((f.data >> 8) & 0xFF);
  r[5] = static_cast<uint8_t>(f.data & 0xFF);
  const uint16_t crc = Crc16(std::span(r).first(6));
  r[6] = static_cast<uint8_t>(crc & 0xFF);
  r[7] = static_cast<uint8_t>(crc >> 8);
  return r;
}

std::string ModbusSpacedHex(std::span<const uint8_t> bytes) { return HexEach(bytes, "%02X  "); }
std::string ModbusPackedHex(std::span<const uint8_t> bytes) { return HexEach(bytes, "%02X"); }

ModbusExchange RunModbusTest(SerialLink& port, const ModbusRequest& request, const CancelToken* cancel) {
  using O = ModbusOutcome;
  using E = TransactionError;
  ModbusExchange x;
  auto end = [&x, &port](O outcome, E error) {
    x.outcome = outcome;
    // On a line that went away: name the loss (adapter gone, connection dropped).
    x.error = error == E::kWriteFailed || error == E::kNoReply ? LineError(port, error) : error;
    return x;
  };
  if (IsCancelled(cancel)) return end(O::kCancelled, E::kCancelled);
  TraceBytes("TX", request);
  if (!port.Write(request.data(), request.size())) return end(O::kWriteFailed, E::kWriteFailed);
  if (!CollectBytes(port, x.reply, kHeaderBytes, TickMs() + kModbusHeaderDeadlineMs)) {
    TraceBytes("RX", x.reply);
    return end(O::kNoHeader, E::kNoReply);
  }
  if (x.reply[1] == (request[1] | kExceptionBit)) {
    TraceBytes("RX", x.reply);
    x.rxChanged = true;
    x.rxText = ModbusPackedHex(x.reply);
    return end(O::kException, E::kErrorStatus);
  }
  const size_t count = std::min<size_t>(x.reply[2], kModbusMaxByteCount);
  const bool complete =
      static_cast<bool>(CollectBytes(port, x.reply, kHeaderBytes + count + 1, TickMs() + kModbusDataDeadlineMs));
  TraceBytes("RX", x.reply);
  x.rxChanged = true;
  x.rxText = ModbusSpacedHex(x.reply);
  if (!complete) return end(O::kDataMissing, E::kNoReply);
  const uint16_t crc = Crc16(std::span(x.reply).first(count + 3));
  const bool match = x.reply[count + 3] == (crc & 0xFF) && x.reply[count + 4] == (crc >> 8);
  return match ? end(O::kReplyOk, E::kNone) : end(O::kCrcError, E::kChecksum);
}

MaintenanceMessage ModbusMessage(ModbusOutcome outcome) {
  using O = ModbusOutcome;
  switch (outcome) {
    case O::kWriteFailed: return PromptMessage("modbus.write_failed", false);
    case O::kNoHeader: return PromptMessage("modbus.no_header", false);
    case O::kException: return PromptMessage("modbus.exception", false);
    case O::kDataMissing: return PromptMessage("modbus.data_missing", false);
    case O::kCrcError: return PromptMessage("modbus.crc_error", false);
    case O::kPortError: return ErrorMessage("maint.port_open_failed_cn");
    case O::kPortBusy: return ErrorMessage("maint.port_occupied_cn");
    case O::kCancelled: return CancelledMessage();
    case O::kReplyOk: break;
  }
  return {nullptr, nullptr, MessageIcon::kNone, true};
}

MaintenanceMessage ModbusMessage(const ModbusExchange& exchange) {
  MaintenanceMessage message = ModbusMessage(exchange.outcome);
  if (exchange.outcome == ModbusOutcome::kException && exchange.reply.size() > 2) {
    message.textKey = ModbusExceptionKey(exchange.reply[2]);
  }
  return message;
}

const char* ModbusExceptionKey(uint8_t code) {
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
