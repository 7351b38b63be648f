#pragma once
// The register test panel: one Modbus RTU request on the serial line beside
// the board's own protocol, and the raw bytes of the request and the reply
// as the panel shows them. The reply is read as a function-3 reply:
// address, function, byte count, data, CRC (low byte first); an exception
// reply (the function with its high bit set) ends after its code.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

inline constexpr int kModbusHeaderDeadlineMs = 100;
inline constexpr int kModbusDataDeadlineMs = 100;
inline constexpr size_t kModbusMaxByteCount = 200;
// Function 3 reads holding registers; an exception reply carries the
// function with bit 7 set, then the exception code.
inline constexpr uint8_t kModbusReadHolding = 0x03;
inline constexpr uint8_t kModbusExceptionBit = 0x80;

struct ModbusRequestFields {
  uint32_t address = 3;   // low byte used
  uint32_t function = 3;  // low byte used
  uint32_t reg = 0;       // low 16 bits used
  uint32_t data = 1;      // data or length, low 16 bits used
};
// What each field can carry: address and function one byte, register and
// data 16 bits. The panel's fields and bmsctl's options take no more.
inline constexpr uint32_t kModbusMaxAddress = 0xFF;
inline constexpr uint32_t kModbusMaxFunction = 0xFF;
inline constexpr uint32_t kModbusMaxRegister = 0xFFFF;
inline constexpr uint32_t kModbusMaxData = 0xFFFF;
using ModbusRequest = std::array<uint8_t, 8>;
ModbusRequest BuildModbusRequest(const ModbusRequestFields& fields);

// Bytes as "%02X  " each (TX_DATA, and RX_DATA of a reply) or "%02X" each
// (RX_DATA of an exception reply).
std::string ModbusSpacedHex(std::span<const uint8_t> bytes);
std::string ModbusPackedHex(std::span<const uint8_t> bytes);

enum class [[nodiscard]] ModbusOutcome : uint8_t {
  kDone,         // no message: RX_DATA shows the reply
  kWriteFailed,  // "发送指令失败,请重试!"
  kNoHeader,     // "读取长度失败,请重试!"
  kException,    // "Error code returned"
  kDataMissing,  // "Failed to read data. Please try again"
  kCrcError,     // "CrC checksum error, please confirm"
  kPortBusy,
  kPortError,
  kCancelled,    // nothing was sent
};
// The failure's error names the fault; its register is 0 (the request is
// not one of the board's registers).
using ModbusResult = Result<ModbusOutcome>;
// The outcome's number in bmsctl's JSON ("outcome"), as it has always been:
// 0 reply, 1 write failed, 2 no header, 3 exception, 4 data missing, 5 CRC
// error, 6 port error, 7 port busy, 8 cancelled. For display only.
int ModbusCode(ModbusOutcome outcome);

// What came back.
struct ModbusReply {
  std::vector<uint8_t> bytes;  // every byte received
  bool rxChanged = false;      // false: RX_DATA keeps its previous content
  std::string rxText;          // the new RX_DATA when rxChanged
};

// Sends the request and reads the reply: 4 bytes within 100 ms of the end of
// the write; an exception reply (the request's function | 0x80, e.g. 0x83)
// ends there; otherwise
// byte count c (at most 200) and c + 1 further bytes within a new 100 ms;
// then the CRC of the first c + 3 bytes. Nothing is retried. A cancelled
// token sends nothing.
ModbusResult RunModbusTest(SerialLink& port, const ModbusRequest& request, ModbusReply& reply,
                           const CancelToken* cancel = nullptr);
// The panel's outcome message (it names no register: the failure's error
// is in the result). An exception reply's message names its code and what
// the code means.
MaintenanceMessage ModbusMessage(const ModbusResult& result, const ModbusReply& reply = {});
// The catalogue key of an exception code's text.
const char* ModbusExceptionKey(uint8_t code);

}  // namespace mt
