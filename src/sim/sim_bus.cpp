/*
 * Simulates a bus of battery boards. SimBus keeps the boards, buffers the bytes that arrive and
 * lets its frame handlers claim frames in turn. The claiming handler builds the reply, and
 * register frames go through ReadRegister and WriteRegister. Those offer each access to the
 * register modules in the order they were added, then fall back to the board's working register
 * map. Setting mode decides whether a write changes that map, and leaving it either copies the
 * working map into the stored one or the reverse. Faults injected through TakeSilence and
 * TakeRefusal can drop a reply or mark it refused.
 */
#include "sim/sim_bus.h"

#include <algorithm>

#include "core/comm/byte_order.h"
#include "core/comm/crc16.h"
#include "core/comm/frame.h"
#include "core/comm/transactions.h"
#include "core/maintenance/modbus_test.h"
#include "sim/sim_modules.h"

namespace mt::sim {
namespace {

// Register protocol: DD, address, A5/5A, register, n, data, checksum, 77.
class RegisterFrames : public FrameHandler {
 public:
  // Returns 0 when the bytes are not this framing, -1 when more bytes are needed, else the frame
  // length. The command byte is checked before the length byte arrives, so a stray start byte is
  // given up early. The length is n plus 8 fixed bytes, so a read with n = 0 is 8 bytes.
  int Match(std::span<const uint8_t> p) override {
    if (p.empty() || p[0] != kFrameStart) return 0;
    if (p.size() >= 3 && p[2] != kCommandRead && p[2] != kCommandWrite) return 0;
    if (p.size() < 5) return -1;
    const size_t total = static_cast<size_t>(p[4]) + 8;
    return p.size() >= total ? static_cast<int>(total) : -1;
  }
  std::optional<std::vector<uint8_t>> Handle(SimBus& bus, std::span<const uint8_t> f) override {
    const uint8_t n = f[4];
    // The checked span starts at the address and runs n + 6 bytes, which covers address, command,
    // register, count, data and the two checksum bytes.
    if (!ChecksumMatches(f.subspan(1, n + 6u))) return std::nullopt;  // damaged request
    BoardState* board = bus.Board(f[1]);
    // An address with no board gets no answer, so the request counter only counts requests for
    // boards that exist.
    if (!board) return std::nullopt;
    bus.CountRegisterRequest();
    const uint8_t reg = f[3];
    RegisterReply reply = f[2] == kCommandRead ? bus.ReadRegister(*board, reg)
                                               : bus.WriteRegister(*board, reg, f.subspan(5, n));
    // A silence fault is only taken when the module did not already go silent, because the ||
    // stops short, so an armed silence survives such a request.
    if (reply.silent || bus.TakeSilence(reg)) return std::nullopt;
    // A refusal keeps the data and only sets the error bit.
    if (bus.TakeRefusal(reg)) reply.status |= kStatusErrorBit;
    // The reply's length field is a single byte.
    if (reply.data.size() > 255) reply.data.resize(255);
    return BuildReply(board->address, reg, reply.status, reply.data);
  }
};

// Old all-packs query: ':' FF 01 00 FF 00 CR LF.
class LegacyFrames : public FrameHandler {
 public:
  // Fixed 8-byte request. Any 8 bytes starting with the legacy start byte are taken, and Handle
  // drops those that differ from the known query.
  int Match(std::span<const uint8_t> p) override {
    if (p.empty() || p[0] != kLegacyStart) return 0;
    return p.size() >= 8 ? 8 : -1;
  }
  std::optional<std::vector<uint8_t>> Handle(SimBus& bus, std::span<const uint8_t> f) override {
    const std::vector<uint8_t> expected = LegacyAllRequest();
    if (!std::equal(f.begin(), f.end(), expected.begin())) return std::nullopt;
    if (bus.TakeSilence(kFaultOtherFramings)) return std::nullopt;
    const bool refused = bus.TakeRefusal(kFaultOtherFramings);
    std::vector<uint8_t> payload;
    int k = 0;
    // Each board adds 6 head bytes and 14 big-endian words, 34 bytes in all, so three boards give
    // a 102-byte payload.
    for (auto& board : bus.Boards()) {
      const LivePack& p = board.pack;
      payload.push_back(0x00);
      payload.push_back(p.fet);
      payload.push_back(p.rsoc);
      payload.push_back(0x00);
      // The pack number in the reply counts from 1, while board addresses count from 0.
      payload.push_back(static_cast<uint8_t>(board.address + 1));
      payload.push_back(0x00);
      // With no cells or probes, the low values stay at 0xFFFF.
      uint16_t hiCell = 0, loCell = 0xFFFF, hiT = 0, loT = 0xFFFF;
      for (int i = 0; i < p.cellCount; ++i) {
        hiCell = std::max(hiCell, p.cells[static_cast<size_t>(i)]);
        loCell = std::min(loCell, p.cells[static_cast<size_t>(i)]);
      }
      for (int i = 0; i < p.ntcCount; ++i) {
        hiT = std::max(hiT, p.ntc[static_cast<size_t>(i)]);
        loT = std::min(loT, p.ntc[static_cast<size_t>(i)]);
      }
      // The signed current keeps its two's-complement low 16 bits, so -500 is sent as 0xFE0C.
      for (uint32_t w : {static_cast<uint32_t>(p.TotalVoltage()), static_cast<uint32_t>(static_cast<uint16_t>(p.current)),
                         static_cast<uint32_t>(p.nominal), static_cast<uint32_t>(p.remaining),
                         static_cast<uint32_t>(p.cycles), static_cast<uint32_t>(p.protection),
                         static_cast<uint32_t>(p.alarm), static_cast<uint32_t>(p.ambient),
                         static_cast<uint32_t>(p.pcb), static_cast<uint32_t>(hiT), static_cast<uint32_t>(loT),
                         static_cast<uint32_t>(hiCell), static_cast<uint32_t>(loCell), p.balance & 0xFFFF}) {
        AppendBe16(payload, LowWord(w));
      }
      ++k;
    }
    // A refusal lacks the 0xFF marker, with a checksum that matches.
    std::vector<uint8_t> reply = {kLegacyStart, static_cast<uint8_t>(refused ? 0x00 : kLegacyReplyMarker),
                                  static_cast<uint8_t>(k)};
    // The payload length is a 16-bit field ahead of the payload.
    AppendBe16(reply, static_cast<uint16_t>(payload.size()));
    reply.insert(reply.end(), payload.begin(), payload.end());
    AppendChecksum(reply, 1);
    // CR LF comes after the checksum, so the terminator lies outside it.
    reply.push_back('\r');
    reply.push_back('\n');
    return reply;
  }
};

// unit, function | 0x80, code 4 (the device failed), CRC low byte first.
std::vector<uint8_t> ExceptionReply(uint8_t unit, uint8_t function) {
  std::vector<uint8_t> reply = {unit, static_cast<uint8_t>(function | kModbusExceptionBit), 0x04};
  AppendCrc16(reply, 0, CrcOrder::kLowFirst);
  return reply;
}

// Parallel-mode queries: unit 1, function 0x43 (registers 0..8) or 0x44
// (header 0..60, pack p at 60 + 66p), CRC-16 low byte first.
class ParallelFrames : public FrameHandler {
 public:
  // Fixed 10-byte request. The function byte is checked as soon as it arrives, so another unit-1
  // framing is not held waiting for 10 bytes.
  int Match(std::span<const uint8_t> p) override {
    if (p.empty() || p[0] != kParallelUnit) return 0;
    if (p.size() >= 2 && p[1] != kParallelBankFunction && p[1] != kParallelPacksFunction) return 0;
    return p.size() >= 10 ? 10 : -1;
  }
  std::optional<std::vector<uint8_t>> Handle(SimBus& bus, std::span<const uint8_t> f) override {
    // The CRC check spans all 10 request bytes.
    if (!Crc16Matches(f.first(10), CrcOrder::kLowFirst)) return std::nullopt;
    const uint16_t start = ReadBe16(&f[2]);
    const uint16_t end = ReadBe16(&f[4]);
    // An inverted range gets no reply, while start equal to end gives an empty data block.
    if (end < start) return std::nullopt;
    if (bus.TakeSilence(kFaultOtherFramings)) return std::nullopt;
    if (bus.TakeRefusal(kFaultOtherFramings)) return ExceptionReply(f[0], f[1]);
    const std::vector<uint16_t> space = f[1] == kParallelBankFunction ? BankSpace(bus) : PacksSpace(bus);
    std::vector<uint8_t> data;
    // Registers run from start up to but not including end. Those past the space read 0, and the
    // data stops at kParallelMaxData bytes. Start 0 with end 9 gives 9 words, 18 bytes.
    for (uint32_t r = start; r < end && data.size() + 2 <= kParallelMaxData; ++r) {
      AppendBe16(data, r < space.size() ? space[r] : 0);
    }
    // Echoes unit, function, start and end, then a 16-bit byte count.
    std::vector<uint8_t> reply(f.begin(), f.begin() + 6);
    AppendBe16(reply, static_cast<uint16_t>(data.size()));
    reply.insert(reply.end(), data.begin(), data.end());
    AppendCrc16(reply, 0, CrcOrder::kLowFirst);
    return reply;
  }

 private:
  // A configured mask wins. Otherwise each board sets the bit of its address modulo 16, so boards
  // 0, 1 and 2 give 0x0007.
  static uint16_t Mask(SimBus& bus) {
    if (bus.Options().parallelMask) return bus.Options().parallelMask;
    uint16_t mask = 0;
    for (const auto& b : bus.Boards()) mask = static_cast<uint16_t>(mask | (1u << (b.address & 15)));
    return mask;
  }
  static const LivePack& Bank(SimBus& bus) { return bus.Boards().front().pack; }
  // Pack p of the bank: the board at that address, else (a pack only the
  // presence mask names) a copy of the first board.
  static const LivePack& PackAt(SimBus& bus, int p) {
    const BoardState* board = bus.Board(static_cast<uint8_t>(p));
    return board ? board->pack : Bank(bus);
  }
  // With ntcCount 0 the first probe is still read, so the range is never empty.
  static uint16_t HighestProbe(const LivePack& p) {
    return *std::max_element(p.ntc.begin(), p.ntc.begin() + std::max(p.ntcCount, 1));
  }
  static uint16_t LowestProbe(const LivePack& p) {
    return *std::min_element(p.ntc.begin(), p.ntc.begin() + std::max(p.ntcCount, 1));
  }
  // The bank's protection code in its own layout (bits 0-7: cell over- and
  // under-voltage, discharge over-current and its second level, charge
  // over-current, short circuit, charge over-current second level, low
  // SOC) from a pack's protection and alarm words (pack layout).
  static uint16_t BankProtection(const LivePack& p) {
    // Pack protection bit 9 sets bank bit 2, and pack alarm bit 14 sets bank bit 7. Bank bits 3
    // and 6 are never set by this table.
    struct Map {
      int bankBit;
      bool alarm;  // from the alarm word, else the protection word
      int packBit;
    };
    static constexpr Map kMap[] = {{0, false, 0}, {1, false, 1}, {2, false, 9}, {4, false, 8}, {5, false, 10},
                                   {7, true, 14}};
    uint16_t code = 0;
    for (const Map& m : kMap)
      if ((((m.alarm ? p.alarm : p.protection) >> m.packBit) & 1) != 0) code = static_cast<uint16_t>(code | (1u << m.bankBit));
    return code;
  }
  // The bank's header: what its packs add up to. Packs in parallel share one
  // voltage (the bank shows their mean), their currents and capacities add,
  // the extremes are the extremes over every pack, a protection of any pack
  // shows on the bank. The cell list is the first pack's.
  static std::vector<uint16_t> Header(SimBus& bus) {
    const LivePack& first = Bank(bus);
    std::vector<uint16_t> h(32, 0);
    const uint16_t mask = Mask(bus);
    int packs = 0;
    uint16_t hi = 0, lo = 0xFFFF, hiT = 0, loT = 0xFFFF, cycles = 0, protection = 0;
    int64_t current = 0, remaining = 0, nominal = 0, voltage = 0;
    // Every address in the mask counts as a pack. An address with no board counts the first
    // board's pack again, so its current and capacity add twice.
    for (int b = 0; b < 16; ++b) {
      if (!((mask >> b) & 1)) continue;
      const LivePack& p = PackAt(bus, b);
      ++packs;
      for (int i = 0; i < p.cellCount; ++i) {
        hi = std::max(hi, p.cells[static_cast<size_t>(i)]);
        lo = std::min(lo, p.cells[static_cast<size_t>(i)]);
      }
      hiT = std::max(hiT, HighestProbe(p));
      loT = std::min(loT, LowestProbe(p));
      current += p.current;
      remaining += p.remaining;
      nominal += p.nominal;
      voltage += p.TotalVoltage();
      cycles = std::max(cycles, p.cycles);
      protection = static_cast<uint16_t>(protection | BankProtection(p));
    }
    // With no packs the minima are reported as 0 rather than the 0xFFFF start values.
    if (packs == 0) lo = loT = 0;
    // 16 cells give 5840.
    h[0] = static_cast<uint16_t>(first.cellCount * 365);  // charge voltage: 3.65 V a cell, in 10 mV
    h[1] = 203;                                              // version 2.03
    h[2] = static_cast<uint16_t>(first.cellCount);
    h[3] = static_cast<uint16_t>(packs);
    for (int i = 0; i < 16; ++i) {
      h[4 + static_cast<size_t>(i)] = i < first.cellCount ? first.cells[static_cast<size_t>(i)] : 0;
    }
    h[20] = hi;
    h[21] = lo;
    // Integer mean, so packs at 52000 and 52010 give 52005.
    h[22] = static_cast<uint16_t>(packs ? voltage / packs : 0);
    // The 64-bit sum is cut to 32 bits and split high word first, so -1 gives 0xFFFF, 0xFFFF.
    const auto bankCurrent = static_cast<int32_t>(current);
    h[23] = HighWord(static_cast<uint32_t>(bankCurrent));
    h[24] = LowWord(static_cast<uint32_t>(bankCurrent));
    h[25] = hiT;
    h[26] = loT;
    // Rounded percentage: 995 remaining of 1000 gives (99500 + 500) / 1000 = 100.
    h[27] = static_cast<uint16_t>(nominal ? (remaining * 100 + nominal / 2) / nominal : 0);
    h[28] = 98;
    h[29] = cycles;
    h[30] = mask;
    h[31] = protection;
    return h;
  }
  // Only the first two words carry values; the other registers of this function read 0.
  static std::vector<uint16_t> BankSpace(SimBus& bus) {
    const auto h = Header(bus);
    std::vector<uint16_t> s(kParallelBankRegisters, 0);
    s[0] = h[0];
    s[1] = h[1];
    return s;
  }
  // Header words 2 to 31 fill the first 30 registers. Each of the 16 pack blocks then fills 33
  // words from its start, whether or not the mask names that pack.
  static std::vector<uint16_t> PacksSpace(SimBus& bus) {
    const auto h = Header(bus);
    std::vector<uint16_t> s(ParallelPackStart(16), 0);
    for (size_t i = 0; i < 30; ++i) s[i] = h[i + 2];
    for (int p = 0; p < 16; ++p) {
      const LivePack& pack = PackAt(bus, p);
      const size_t at = ParallelPackStart(static_cast<size_t>(p));
      s[at] = static_cast<uint16_t>(pack.cellCount);
      uint16_t hi = 0, lo = 0xFFFF;
      for (int i = 0; i < 16; ++i) s[at + 1 + static_cast<size_t>(i)] = i < pack.cellCount ? pack.cells[static_cast<size_t>(i)] : 0;
      for (int i = 0; i < pack.cellCount; ++i) {
        hi = std::max(hi, pack.cells[static_cast<size_t>(i)]);
        lo = std::min(lo, pack.cells[static_cast<size_t>(i)]);
      }
      s[at + 17] = hi;
      s[at + 18] = lo;
      s[at + 19] = pack.TotalVoltage();
      // The current goes high word first, as in the header.
      s[at + 20] = HighWord(static_cast<uint32_t>(pack.current));
      s[at + 21] = LowWord(static_cast<uint32_t>(pack.current));
      s[at + 22] = HighestProbe(pack);
      s[at + 23] = LowestProbe(pack);
      s[at + 24] = pack.nominal;
      s[at + 25] = pack.remaining;
      s[at + 26] = pack.cycles;
      s[at + 27] = pack.rsoc;
      s[at + 28] = 98;
      s[at + 29] = pack.protection;
      s[at + 30] = 0;
      s[at + 31] = pack.fet;
      s[at + 32] = pack.alarm;
    }
    return s;
  }
};

// Status registers (basic information, cell voltages, hardware text, clock)
// and the clock write.
class StatusRegisters : public RegisterModule {
 public:
  // Returning false hands the register to later modules and then to the working map. A read of the
  // clock register with the hour counter enabled is left to whichever module answers it.
  bool OnRead(SimBus& bus, BoardState& b, uint8_t reg, RegisterReply& r) override {
    switch (reg) {
      case kRegBasicInfo: r.data = b.pack.BasicInfo(); return true;
      case kRegCellVoltages: r.data = b.pack.CellVoltages(); return true;
      case kRegHardwareVersion: r.data = b.pack.HardwareText(); return true;
      case kRegClock:
        if (bus.Options().maintenance.hourCounter) return false;  // the hour count answers instead
        r.data = b.clock;
        return true;
      default: return false;
    }
  }
  // Clock writes go to a register of their own. An accepted one replaces the clock bytes that
  // reads of kRegClock return.
  bool OnWrite(SimBus&, BoardState& b, uint8_t reg, std::span<const uint8_t> data, RegisterReply& r) override {
    if (reg != kRegBoardClock) return false;
    // Counted clock: 6, then s m h d M y in BCD; the hour's flag bits are dropped.
    if (data.size() != 7 || data[0] != 6) {
      r.status = kStatusErrorBit;
      return true;
    }
    b.clock.assign(data.begin() + 1, data.end());
    // Index 2 is the hour once the count byte is dropped. The mask keeps the low six bits, so 0x92
    // becomes 0x12.
    b.clock[2] &= 0x3F;
    return true;
  }
};

// Setting mode: 0x00 <- 0x6B2E enters; 0x01 <- 0x2828 stores and leaves,
// 0x01 <- 0x0000 leaves and drops what was written.
class SettingMode : public RegisterModule {
 public:
  // Data shorter than two bytes reads as 0xFFFF, which the code then refuses. Entering again while
  // already in setting mode is accepted.
  bool OnWrite(SimBus&, BoardState& b, uint8_t reg, std::span<const uint8_t> data, RegisterReply& r) override {
    if (reg != kRegEnterSetting && reg != kRegLeaveSetting) return false;
    const uint16_t value = data.size() >= 2 ? ReadBe16(data.data()) : 0xFFFF;
    if (reg == kRegEnterSetting) {
      if (value == kEnterSettingValue) b.settingMode = true;
      else r.status = kStatusErrorBit;
      return true;
    }
    if (value == kLeaveAndStore) {
      // Leaving does not check that the setting mode was on. Storing copies the whole working map,
      // including writes that went through the fallback path.
      b.stored = b.working;
      ++b.storeCount;
    } else if (value == kLeaveWithoutStoring) {
      b.working = b.stored;
      ++b.leaveCount;
    } else {
      r.status = kStatusErrorBit;
      return true;
    }
    b.settingMode = false;
    return true;
  }
};

}  // namespace

// A positive bus count makes up to 16 boards at addresses 0 to n-1. Otherwise one board sits at
// the configured address. Each pack is seeded with seed + i, so the boards differ.
SimBus::SimBus(SimOptions options) : options_(std::move(options)), pacingBaud_(options_.baud) {
  const int count = options_.bus > 0 ? std::min(options_.bus, 16) : 1;
  for (int i = 0; i < count; ++i) {
    BoardState b;
    b.address = options_.bus > 0 ? static_cast<uint8_t>(i) : options_.address;
    b.pack = LivePack(options_.seed + static_cast<uint32_t>(i));
    boards_.push_back(std::move(b));
  }
}

SimBus::~SimBus() = default;

// Linear search; nullptr when no board has the address, so callers must check the result.
BoardState* SimBus::Board(uint8_t address) {
  for (auto& b : boards_) {
    if (b.address == address) return &b;
  }
  return nullptr;
}

void SimBus::AddModule(std::unique_ptr<RegisterModule> module) { modules_.push_back(std::move(module)); }

// Front insertion lets a handler added later claim frames before the ones already present.
void SimBus::AddFrameHandler(std::unique_ptr<FrameHandler> handler, bool front) {
  if (front) handlers_.insert(handlers_.begin(), std::move(handler));
  else handlers_.push_back(std::move(handler));
}

// The first module returning true answers. A register no module claims and the working map lacks
// gets the error bit and no data.
RegisterReply SimBus::ReadRegister(BoardState& board, uint8_t reg) {
  RegisterReply r;
  for (auto& m : modules_) {
    if (m->OnRead(*this, board, reg, r)) return r;
  }
  if (auto it = board.working.find(reg); it != board.working.end()) {
    r.data = it->second;
  } else {
    r.status = kStatusErrorBit;  // a register this board does not have
  }
  return r;
}

// A write a module claims is logged only when it carries no error bit.
RegisterReply SimBus::WriteRegister(BoardState& board, uint8_t reg, std::span<const uint8_t> data) {
  RegisterReply r;
  for (auto& m : modules_) {
    if (m->OnWrite(*this, board, reg, data, r)) {
      if ((r.status & kStatusErrorBit) == 0) board.writes.emplace_back(reg, std::vector<uint8_t>(data.begin(), data.end()));
      return r;
    }
  }
  // Any other register takes writes only in the setting mode.
  if (!board.settingMode) {
    r.status = kStatusErrorBit;
    return r;
  }
  // Only the working copy changes here; the stored copy follows on a leave-and-store.
  board.working[reg].assign(data.begin(), data.end());
  board.writes.emplace_back(reg, std::vector<uint8_t>(data.begin(), data.end()));
  return r;
}

// Bytes are kept across calls, so one frame may arrive in several pieces and one call may answer
// several frames.
std::vector<SimReply> SimBus::Feed(std::span<const uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  std::vector<SimReply> replies;
  while (!pending_.empty()) {
    int length = 0;
    FrameHandler* owner = nullptr;
    for (auto& h : handlers_) {
      // The first handler returning nonzero owns the bytes. If it returns -1, Feed waits even if a
      // later handler could have framed them.
      length = h->Match(pending_);
      if (length != 0) {
        owner = h.get();
        break;
      }
    }
    if (length < 0) break;  // wait for the rest of the frame
    // Dropping one byte at a time lets framing recover after noise.
    if (!owner) {           // a byte nobody frames: skip it and resynchronise
      pending_.erase(pending_.begin());
      continue;
    }
    const std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + length);
    pending_.erase(pending_.begin(), pending_.begin() + length);
    // When recording is on, each frame is kept with the current line_ value.
    if (options_.recordFrames) framesSeen_.push_back({frame, line_});
    auto reply = owner->Handle(*this, frame);
    if (reply) {
      // Only register frames report their register; other framings report -1.
      const int reg = (frame[0] == kFrameStart && frame.size() > 3) ? frame[3] : -1;
      replies.push_back({std::move(*reply), reg, owner->AnswerAfterRequestWire()});
    }
  }
  return replies;
}

void SimBus::Advance(double seconds) {
  for (auto& b : boards_) b.pack.Advance(seconds);
}

// The order of calls matters. SettingMode comes first, so its registers never reach other modules,
// and InstallParameterModule loads the default parameters into both copies of every board. The
// three framings are tried register frames first, then legacy, then parallel.
std::unique_ptr<SimBus> MakeSimBus(const SimOptions& options) {
  auto bus = std::make_unique<SimBus>(options);
  bus->AddModule(std::make_unique<SettingMode>());
  bus->AddModule(std::make_unique<StatusRegisters>());
  InstallParameterModule(*bus);
  InstallMaintenanceModule(*bus);
  InstallFirmwareModule(*bus);
  bus->AddFrameHandler(std::make_unique<RegisterFrames>());
  bus->AddFrameHandler(std::make_unique<LegacyFrames>());
  bus->AddFrameHandler(std::make_unique<ParallelFrames>());
  return bus;
}

}  // namespace mt::sim
