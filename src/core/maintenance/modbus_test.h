#pragma once
// The register test panel: one Modbus RTU request on the serial line beside
// the board's own protocol, and the raw bytes of the request and the reply
// as the panel shows them. The reply is read as a function-3 reply:
// address, function, byte count, data, CRC (low byte first).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/comm/serial_link.h"
#include "core/maintenance/maintenance_port.h"

namespace mt {

inline constexpr int kModbusHeaderDeadlineMs = 100;
inline constexpr int kModbusDataDeadlineMs = 100;
inline constexpr size_t kModbusMaxByteCount = 200;

struct ModbusRequestFields {
  uint32_t address = 3;   // low byte used
  uint32_t function = 3;  // low byte used
  uint32_t reg = 0;       // low 16 bits used
  uint32_t data = 1;      // data or length, low 16 bits used
};
using ModbusRequest = std::array<uint8_t, 8>;
ModbusRequest BuildModbusRequest(const ModbusRequestFields& fields);

// Bytes as "%02X  " each (TX_DATA, and RX_DATA of a reply) or "%02X" each
// (RX_DATA of an exception reply).
std::string ModbusSpacedHex(std::span<const uint8_t> bytes);
std::string ModbusPackedHex(std::span<const uint8_t> bytes);

enum ModbusOutcome : int {
  kModbusReplyOk = 0,      // no message: RX_DATA shows the reply
  kModbusWriteFailed = 1,  // "发送指令失败,请重试!"
  kModbusNoHeader = 2,     // "读取长度失败,请重试!"
  kModbusException = 3,    // "Error code returned"
  kModbusDataMissing = 4,  // "Failed to read data. Please try again"
  kModbusCrcError = 5,     // "CrC checksum error, please confirm"
};

struct ModbusExchange {
  int outcome = kModbusReplyOk;
  std::vector<uint8_t> reply;  // every byte received
  bool rxChanged = false;      // false: RX_DATA keeps its previous content
  std::string rxText;          // the new RX_DATA when rxChanged
};

// Sends the request and reads the reply: 4 bytes within 100 ms of the end of
// the write; an exception reply to function 3 (0x83) ends there; otherwise
// byte count c (at most 200) and c + 1 further bytes within a new 100 ms;
// then the CRC of the first c + 3 bytes. Nothing is retried.
ModbusExchange RunModbusTest(SerialLink& port, const ModbusRequest& request);
MaintenanceMessage ModbusMessage(int outcome);

}  // namespace mt
