#pragma once
// An in-memory board behind the link and line-control interfaces: it
// answers the register protocol, the two all-packs queries, a Modbus device
// at address 3 and, once the line runs at the boot loader's speed, a boot
// loader of either protocol. One fault (no reply, a bad checksum, the error
// status) can be put on every exchange with one register, or on the other
// framings as a whole. It tracks the setting mode as the board does.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "core/comm/crc16.h"
#include "core/comm/frame.h"
#include "core/comm/line_control.h"
#include "core/comm/serial_link.h"
#include "core/comm/transactions.h"
#include "core/firmware/boot_packets.h"
#include "core/maintenance/history_record.h"
#include "unit/scripted_link.h"

namespace mt::test {

enum class LineFault { kNone, kNoReply, kBadChecksum, kErrorStatus };

// Where the fault sits: a register of the board's protocol, or one of the
// other framings.
inline constexpr int kFaultLegacy = 0x100;
inline constexpr int kFaultParallel = 0x101;
inline constexpr int kFaultModbus = 0x102;
inline constexpr int kFaultBootLoader = 0x103;

class ScriptedBoard : public SerialLink, public LineControl {
 public:
  LineFault fault = LineFault::kNone;
  int faultAt = -1;
  bool crcBootLoader = false;  // the boot loader's protocol: CRC (families 3-5) or sum-checked
  uint32_t bootBaud = 38400;
  uint16_t chipType = 1;
  uint16_t historyRecords = 2;

  // What the board saw and did.
  std::vector<std::pair<uint8_t, uint16_t>> wordWrites;  // register, value
  bool settingMode = false;
  int stores = 0;
  int leavesWithoutStoring = 0;
  uint32_t baud = 9600;

  bool Write(const uint8_t* bytes, size_t n) override {
    const std::vector<uint8_t> frame(bytes, bytes + n);
    if (baud == bootBaud && !frame.empty() && frame[0] == kBootStart) Answer(kFaultBootLoader, BootReply(frame));
    else if (!frame.empty() && frame[0] == kFrameStart) Answer(frame[3], RegisterReply(frame));
    else if (n == 8 && frame[0] == 0x3A) Answer(kFaultLegacy, LegacyReply());
    else if (n == 10 && frame[0] == 1) Answer(kFaultParallel, ParallelReply(frame));
    else if (n == 8 && frame[0] == 3) Answer(kFaultModbus, ModbusReply(frame));
    return true;
  }
  size_t ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) override {
    if (pending_.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(maxWaitMs, 5)));
      return 0;
    }
    const size_t n = std::min(max, pending_.size());
    std::copy_n(pending_.begin(), n, buffer);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  bool Drain() override { return true; }
  bool SetLineFormat(uint32_t baudRate, int) override {
    baud = baudRate;
    return true;
  }
  void SetParity(char) override {}

 private:
  // Queues the reply, the fault applied when it sits here.
  void Answer(int where, std::vector<uint8_t> reply) {
    if (reply.empty()) return;
    if (where == faultAt) {
      switch (fault) {
        case LineFault::kNoReply: return;
        case LineFault::kBadChecksum: reply[reply.size() - 2] ^= 0x5A; break;
        case LineFault::kErrorStatus: MarkError(where, reply); break;
        case LineFault::kNone: break;
      }
    }
    pending_.insert(pending_.end(), reply.begin(), reply.end());
  }

  static void MarkError(int where, std::vector<uint8_t>& reply) {
    if (where == kFaultModbus) {
      reply = {0x03, 0x83, 0x02};  // an exception reply, CRC after it
      const uint16_t crc = Crc16(reply);
      reply.push_back(static_cast<uint8_t>(crc & 0xFF));
      reply.push_back(static_cast<uint8_t>(crc >> 8));
    } else if (where == kFaultBootLoader) {
      reply[kReplyStatusOffset] = 1;
    } else if (where < 0x100) {
      // The status bit, with the checksum made right again: only the status is wrong.
      reply[3] |= kStatusErrorBit;
      const size_t m = reply[4];
      const uint16_t sum = FrameChecksum(std::span(reply).subspan(1, m + 4));
      reply[5 + m] = static_cast<uint8_t>(sum >> 8);
      reply[6 + m] = static_cast<uint8_t>(sum & 0xFF);
    }
  }

  std::vector<uint8_t> RegisterReply(const std::vector<uint8_t>& frame) {
    const uint8_t address = frame[1], command = frame[2], reg = frame[3];
    if (command == kCommandWrite) {
      if (frame[4] == 2) {
        const uint16_t value = static_cast<uint16_t>(frame[5] << 8 | frame[6]);
        wordWrites.emplace_back(reg, value);
        if (reg == kRegEnterSetting && value == kEnterSettingValue && faultAt != reg) settingMode = true;
        if (reg == kRegLeaveSetting && faultAt != reg) {
          if (value == kLeaveAndStore && settingMode) ++stores;
          if (value == kLeaveWithoutStoring) ++leavesWithoutStoring;
          settingMode = false;
        }
      }
      return BuildReply(address, reg, 0, {});
    }
    return BuildReply(address, reg, 0, ReadData(reg));
  }

  std::vector<uint8_t> ReadData(uint8_t reg) {
    switch (reg) {
      case 0x00: return {static_cast<uint8_t>(chipType >> 8), static_cast<uint8_t>(chipType)};
      case 0x03: return std::vector<uint8_t>(27, 0);
      case 0x04: return std::vector<uint8_t>(32, 0x0D);
      case 0x05: return {'D', 'E', 'M', 'O'};
      case 0x07: return {0, 0, 0, static_cast<uint8_t>(historyRecords)};  // history summary: count in bytes 2-3
      case 0x08: {
        HistoryRecord record;
        record.number = nextRecord_++;
        record.type = kHistoryTimed;
        return EncodeHistoryRecord(record);
      }
      case 0x0C: return {0x02, 0x22, 0x00, 0x64, 0x01, 0xAE, 0x00, 0x64};
      case 0xA0:
      case 0xA1:
      case 0xA2: return {3, 'A', 'B', 'C'};
      case 0xAA: return std::vector<uint8_t>(24, 0);
      default: return {0x00, 0x01};
    }
  }

  static std::vector<uint8_t> LegacyReply() {
    std::vector<uint8_t> r = {0x3A, 0xFF, 1, 0, kLegacyEntrySize};
    r.insert(r.end(), kLegacyEntrySize, 0);
    const uint16_t sum = FrameChecksum(std::span(r).subspan(1));
    r.push_back(static_cast<uint8_t>(sum >> 8));
    r.push_back(static_cast<uint8_t>(sum & 0xFF));
    r.push_back(0x0D);
    r.push_back(0x0A);
    return r;
  }

  static std::vector<uint8_t> ParallelReply(const std::vector<uint8_t>& request) {
    const size_t length = request[1] == 0x43 ? 16 : 120;  // no pack present in the header
    std::vector<uint8_t> r = {1, request[1], 0, 0, 0, 0, 0, static_cast<uint8_t>(length)};
    r.insert(r.end(), length, 0);
    const uint16_t crc = Crc16(r);
    r.push_back(static_cast<uint8_t>(crc & 0xFF));
    r.push_back(static_cast<uint8_t>(crc >> 8));
    return r;
  }

  static std::vector<uint8_t> ModbusReply(const std::vector<uint8_t>&) {
    std::vector<uint8_t> r = {0x03, 0x03, 0x02, 0x00, 0x64};
    const uint16_t crc = Crc16(r);
    r.push_back(static_cast<uint8_t>(crc & 0xFF));
    r.push_back(static_cast<uint8_t>(crc >> 8));
    return r;
  }

  std::vector<uint8_t> BootReply(const std::vector<uint8_t>& packet) {
    const uint8_t command = packet[1];
    if (crcBootLoader) {
      if (command == kBootEndDownload) return {};
      return BuildCrcReply(command, 0, 0);  // the handshake and every block
    }
    return command == kBootHandshake ? BuildSumReply(command, 0) : std::vector<uint8_t>{};
  }

  std::deque<uint8_t> pending_;
  uint16_t nextRecord_ = 0;
};

}  // namespace mt::test
