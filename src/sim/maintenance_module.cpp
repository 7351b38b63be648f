// The board's maintenance registers: calibration (recorded through the
// setting mode like any register), direct commands acting on the pack, board
// settings (hour count, passwords, inverter protocols and limits), the
// history log, and a Modbus function-3 responder on the same line.
#include <algorithm>
#include <map>
#include <string>

#include "core/comm/byte_order.h"
#include "core/comm/crc16.h"
#include "core/comm/frame.h"
#include "core/comm/registers.h"
#include "core/comm/transactions.h"
#include "core/maintenance/history_record.h"
#include "core/maintenance/modbus_test.h"
#include "sim/sim_bus.h"
#include "sim/sim_modules.h"

namespace mt::sim {
namespace {


// What the board keeps besides its registers.
struct MaintenanceState {
  uint16_t hours = 0;
  std::string timePassword;
  std::string passwords;  // 48 bytes: authority, 1..5
  uint16_t rs485Protocol = 1;
  uint16_t canProtocol = 1;
  std::vector<uint8_t> inverter = {0x02, 0x22, 0x00, 0x64, 0x01, 0xAE, 0x00, 0x64};  // 54.6 V 100 A 43.0 V 100 A
  std::vector<HistoryRecord> history;
  size_t cursor = 0;  // next record a 0x08 read returns; the summary read rewinds it
  int failRepliesLeft = 0;
};

// Record i of a generated log: every type in turn (and an unknown one),
// protections and alarms with and without flags, one minute apart.
HistoryRecord GeneratedRecord(int i) {
  static constexpr uint8_t kTypes[] = {2, 1, 3, 4, 5, 6, 4, 5, 0x0F};
  HistoryRecord r;
  r.number = static_cast<uint16_t>(i);
  r.type = kTypes[static_cast<size_t>(i) % std::size(kTypes)];
  const int minutes = 5 + i;
  r.year = 2023;
  r.month = 11;
  r.day = 20 + (10 * 60 + minutes) / (24 * 60) % 8;
  r.hour = (10 + minutes / 60) % 24;
  r.minute = minutes % 60;
  r.second = 9;
  r.packVoltage = static_cast<uint16_t>(5312 + i % 40);
  const bool discharging = r.type == 1 || i % 3 == 1;
  r.current = discharging ? static_cast<uint16_t>(65536 - 100 - i % 500) : static_cast<uint16_t>(250 + i % 300);
  r.remaining = static_cast<uint16_t>(7500 - i % 700);
  r.fullCapacity = 10000;
  r.protection = r.type == 4 ? (i % 2 ? 0 : 0x0401) : 0;
  r.alarm = r.type == 5 ? (i % 2 ? 0x6010 : 0) : 0;
  r.highestTemperature = static_cast<uint16_t>(2991 + i % 20);
  r.lowestTemperature = 2981;
  r.ambientTemperature = 2961;
  r.pcbTemperature = 3011;
  r.highestCell = static_cast<uint16_t>(3350 + i % 10);
  r.lowestCell = 3321;
  r.highestCellNumber = static_cast<uint8_t>(1 + i % 16);
  r.lowestCellNumber = static_cast<uint8_t>(16 - i % 16);
  r.mosState = static_cast<uint8_t>(i % 6);
  for (size_t k = 0; k < r.extra.size(); ++k) r.extra[k] = static_cast<uint8_t>(i + static_cast<int>(k));
  return r;
}

class MaintenanceRegisters : public RegisterModule {
 public:
  bool OnRead(SimBus& bus, BoardState& b, uint8_t reg, RegisterReply& r) override {
    MaintenanceState& s = State(bus, b);
    const SimOptions& o = bus.Options();
    switch (reg) {
      case kRegHourCount:  // only reached on an hour-count board
        AppendBe16(r.data, s.hours);
        return true;
      case kRegHistorySummary: {
        if (o.maintenance.historySilentSummary) {
          r.silent = true;
          return true;
        }
        s.cursor = 0;
        s.failRepliesLeft = o.maintenance.historyFailReplies;
        AppendBe16(r.data, 0);
        AppendBe16(r.data, static_cast<uint16_t>(s.history.size()));
        return true;
      }
      case kRegHistoryRecord: {
        if (static_cast<int>(s.cursor) == o.maintenance.historyFailAt && s.failRepliesLeft > 0) {
          --s.failRepliesLeft;
          r.status = kStatusErrorBit;
          return true;
        }
        HistoryRecord record;
        if (s.cursor < s.history.size()) {
          record = s.history[s.cursor];
        } else {
          record.number = static_cast<uint16_t>(s.cursor);  // past the end: the tool stops
        }
        if (static_cast<int>(s.cursor) == o.maintenance.historyRenumberAt) record.number = static_cast<uint16_t>(o.maintenance.historyRenumberTo);
        ++s.cursor;
        r.data = EncodeHistoryRecord(record);
        return true;
      }
      case kRegRs485Protocol: AppendBe16(r.data, s.rs485Protocol); return true;
      case kRegCanProtocol: AppendBe16(r.data, s.canProtocol); return true;
      case kRegInverterLimits: r.data = s.inverter; return true;
      case kRegNtcConfig:
        // The NTC configuration word, when no parameter image provides it.
        if (auto it = b.working.find(reg); it != b.working.end()) return false;
        AppendBe16(r.data, 0);
        return true;
      default: return false;
    }
  }

  bool OnWrite(SimBus& bus, BoardState& b, uint8_t reg, std::span<const uint8_t> data, RegisterReply& r) override {
    MaintenanceState& s = State(bus, b);
    auto fail = [&r] {
      r.status = kStatusErrorBit;
      return true;
    };
    switch (reg) {
      case kRegHourCount:  // count 10, hours, 8-character time password
        if (data.size() != 11 || data[0] != 10) return fail();
        s.hours = ReadBe16(&data[1]);
        s.timePassword.assign(data.begin() + 3, data.end());
        return true;
      case kRegPasswords:  // count 48, six 8-character passwords
        if (data.size() != 49 || data[0] != 48) return fail();
        s.passwords.assign(data.begin() + 1, data.end());
        return true;
      case kRegRs485Protocol:
      case kRegCanProtocol:
        if (data.size() != 2) return fail();
        (reg == kRegRs485Protocol ? s.rs485Protocol : s.canProtocol) = ReadBe16(data.data());
        return true;
      case kRegInverterLimits:
        if (data.size() != 9 || data[0] != 8) return fail();
        s.inverter.assign(data.begin() + 1, data.end());
        return true;
      case kRegRemainingCapacity:
      case kRegMosControl:
      case kRegBalanceControl: return Command(b, reg, data, r);
      case kRegHistoryClear:
        if (data.size() != 2 || ReadBe16(data.data()) != kHistoryClearValue) return fail();
        s.history.clear();
        s.cursor = 0;
        return true;
      default: return false;
    }
  }

 private:
  // Commands act on the pack only in the setting mode.
  static bool Command(BoardState& b, uint8_t reg, std::span<const uint8_t> data, RegisterReply& r) {
    if (!b.settingMode || data.size() != 2) {
      r.status = kStatusErrorBit;
      return true;
    }
    const uint16_t value = ReadBe16(data.data());
    LivePack& p = b.pack;
    if (reg == kRegRemainingCapacity) {
      p.remaining = std::min(value, p.nominal);
    } else if (reg == kRegMosControl) {
      if (value > 3) {
        r.status = kStatusErrorBit;
        return true;
      }
      p.chargeFetOff = (value & 1) != 0;
      p.dischargeFetOff = (value & 2) != 0;
      p.fet = static_cast<uint8_t>((p.chargeFetOff ? 0 : 1) | (p.dischargeFetOff ? 0 : 2));
    } else {
      if (value < 1 || value > 3) {
        r.status = kStatusErrorBit;
        return true;
      }
      p.balanceMode = value;
      if (value == 3) p.balance = 0;
    }
    p.Advance(0);
    return true;
  }

  MaintenanceState& State(SimBus& bus, BoardState& b) {
    auto [it, fresh] = states_.try_emplace(b.address);
    if (fresh) {
      for (int i = 0; i < bus.Options().maintenance.historyRecords; ++i) it->second.history.push_back(GeneratedRecord(i));
    }
    return it->second;
  }

  std::map<uint8_t, MaintenanceState> states_;
};

// Modbus RTU function 3 (read holding registers) at one address. Register 0
// holds 100; register r holds 0x1000 + r up to 0xFF. Other functions, counts
// of 0 or above 125 and registers beyond the table get exception replies.
class ModbusResponder : public FrameHandler {
 public:
  explicit ModbusResponder(uint8_t address) : address_(address) {}

  int Match(std::span<const uint8_t> p) override {
    if (p.empty() || p[0] != address_) return 0;
    // Unit 1 with 0x43/0x44 is the parallel-mode query, not ours.
    if (p.size() >= 2 && address_ == kParallelUnit && (p[1] == kParallelBankFunction || p[1] == kParallelPacksFunction))
      return 0;
    // Nor are register frames or the old all-packs query at addresses that share their start byte.
    if (p.size() >= 3 && address_ == kFrameStart && (p[2] == kCommandRead || p[2] == kCommandWrite)) return 0;
    if (p.size() >= 2 && address_ == kLegacyStart && p[1] == kLegacyReplyMarker) return 0;
    if (p.size() < 8) return -1;
    // A stray byte equal to our address inside another device's request:
    // without a good CRC this is not a request, and the bus skips the byte.
    return Crc16Matches(p.first(8), CrcOrder::kLowFirst) ? 8 : 0;
  }

  std::optional<std::vector<uint8_t>> Handle(SimBus& bus, std::span<const uint8_t> f) override {
    const std::string& fault = bus.Options().modbus.fault;
    if (fault == "silent" || bus.TakeSilence(kFaultOtherFramings)) return std::nullopt;
    const uint8_t function = f[1];
    const bool refused = bus.TakeRefusal(kFaultOtherFramings);
    const uint16_t start = ReadBe16(&f[2]);
    const uint16_t count = ReadBe16(&f[4]);
    std::vector<uint8_t> reply = {address_};
    if (refused) {
      reply.insert(reply.end(), {static_cast<uint8_t>(function | kModbusExceptionBit), 0x04});
    } else if (function != kModbusReadHolding) {
      reply.insert(reply.end(), {static_cast<uint8_t>(function | kModbusExceptionBit), 0x01});
    } else if (count == 0 || count > 125) {
      reply.insert(reply.end(), {kModbusReadHolding | kModbusExceptionBit, 0x03});
    } else if (start + count > kRegisters) {
      reply.insert(reply.end(), {kModbusReadHolding | kModbusExceptionBit, 0x02});
    } else if (fault == "count-250") {
      reply.insert(reply.end(), {kModbusReadHolding, 250});
      for (int i = 0; i < 125; ++i) AppendBe16(reply, Value(static_cast<uint16_t>(i)));
    } else {
      reply.push_back(kModbusReadHolding);
      reply.push_back(static_cast<uint8_t>(count * 2));
      for (uint16_t r = start; r < start + count; ++r) AppendBe16(reply, Value(r));
    }
    AppendCrc16(reply, 0, CrcOrder::kLowFirst);
    if (fault == "bad-crc") reply.back() ^= 0xFF;
    if (fault == "short") reply.resize(4);
    return reply;
  }

 private:
  static constexpr uint32_t kRegisters = 0x100;
  static uint16_t Value(uint16_t reg) { return reg == 0 ? 100 : static_cast<uint16_t>(0x1000 + reg); }
  uint8_t address_;
};

}  // namespace

void InstallMaintenanceModule(SimBus& bus) {
  bus.AddModule(std::make_unique<MaintenanceRegisters>());
  const int modbus = bus.Options().modbus.address;
  if (modbus >= 1 && modbus <= 247) bus.AddFrameHandler(std::make_unique<ModbusResponder>(static_cast<uint8_t>(modbus)));
}

}  // namespace mt::sim
