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

constexpr uint8_t kFunction3Exception = kModbusReadHolding | kModbusExceptionBit;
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
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(f.address & 0xFF), static_cast<uint8_t>(f.function & 0xFF)};
  AppendBe16(bytes, LowWord(f.reg));
  AppendBe16(bytes, LowWord(f.data));
  AppendCrc16(bytes, 0, CrcOrder::kLowFirst);
  ModbusRequest r{};
  std::copy_n(bytes.begin(), r.size(), r.begin());
  return r;
}

std::string ModbusSpacedHex(std::span<const uint8_t> bytes) { return HexEach(bytes, "%02X  "); }
std::string ModbusPackedHex(std::span<const uint8_t> bytes) { return HexEach(bytes, "%02X"); }

ModbusExchange RunModbusTest(SerialLink& port, const ModbusRequest& request, const CancelToken* cancel) {
  using O = ModbusOutcome;
  using E = TransactionError;
  ModbusExchange x;
  auto end = [&x](O outcome, E error) {
    x.outcome = outcome;
    x.error = error;
    return x;
  };
  if (IsCancelled(cancel)) return end(O::kCancelled, E::kCancelled);
  TraceBytes("TX", request);
  if (!port.Write(request.data(), request.size())) return end(O::kWriteFailed, E::kWriteFailed);
  if (!CollectBytes(port, x.reply, kHeaderBytes, TickMs() + kModbusHeaderDeadlineMs)) {
    TraceBytes("RX", x.reply);
    return end(O::kNoHeader, E::kNoReply);
  }
  if (x.reply[1] == kFunction3Exception) {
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
  // Address, function, byte count and data, then the CRC.
  const bool match = Crc16Matches(std::span(x.reply).first(count + 5), CrcOrder::kLowFirst);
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

MaintenanceMessage ModbusMessage(const ModbusExchange& exchange) { return ModbusMessage(exchange.outcome); }

}  // namespace mt
