#include "core/monitoring/poll_cycle.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/frame.h"
#include "core/comm/port_session.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

// What a cycle passes along: the line, the token, and the last failure.
struct Cycle {
  SerialLink& port;
  const CancelToken* cancel;
  TransactionFailure failure;

  // Runs a transaction and notes its failure with the register.
  bool Note(TransactionResult result, uint32_t reg) {
    if (!result) failure = {result.error, reg};
    return static_cast<bool>(result);
  }
  bool Cancelled() const { return IsCancelled(cancel); }
};

void Report(const PollCallbacks& cb, int status) {
  if (cb.statusChanged) cb.statusChanged(status);
}

PollResult ReadSingleBoard(Cycle& c, const PollRequest& req, PackStatus& pack) {
  PollResult status = PollResult::kFailed;
  std::vector<uint8_t> out;
  if (c.Note(ReadBlock(c.port, req.address, kRegBasicInfo, out, c.cancel), kRegBasicInfo)) {
    status = PollResult::kSingleOk;
    DecodeBasicInfo(std::span(out).subspan(1), pack);
  }
  if (c.Cancelled()) return PollResult::kCancelled;
  Delay(30);
  if (c.Note(ReadBlock(c.port, req.address, kRegCellVoltages, out, c.cancel), kRegCellVoltages)) {
    status = PollResult::kSingleOk;
    DecodeCellVoltages(std::span(out).subspan(1), pack);
  }
  if (c.Cancelled()) return PollResult::kCancelled;
  Delay(30);
  if (c.Note(ReadBlock(c.port, req.address, kRegHardwareVersion, out, c.cancel), kRegHardwareVersion)) {
    DecodeHardwareVersion(std::span(out).subspan(1), pack);
  }
  if (c.Cancelled()) return PollResult::kCancelled;
  if (req.link.readRtc) {
    if (req.clockWriteRequest && req.clockWriteRequest->exchange(0) == 1) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      const auto counted = ClockWriteBuffer(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec);
      c.Note(WriteBlock(c.port, req.address, kRegBoardClock, counted, c.cancel), kRegBoardClock);
      Delay(10);
    }
    if (c.Cancelled()) return PollResult::kCancelled;
    if (c.Note(ReadBlock(c.port, req.address, kRegClock, out, c.cancel), kRegClock)) DecodeClock(std::span(out).subspan(1), pack);
    if (c.Cancelled()) return PollResult::kCancelled;
  }
  return status;
}

PollResult ReadLegacy(Cycle& c, LegacyPackList& legacy) {
  std::vector<uint8_t> reply;
  if (!c.Note(LegacyAllRead(c.port, reply, c.cancel), kLegacyReplyMarker)) {
    legacy.count = 0;
    return c.Cancelled() ? PollResult::kCancelled : PollResult::kFailed;
  }
  DecodeLegacyReply(reply, legacy);
  return PollResult::kLegacyOk;
}

PollResult ReadParallel(Cycle& c, ParallelSummary& summary) {
  std::vector<uint8_t> out;
  if (c.Note(ParallelRead(c.port, kParallelUnit, kParallelBankFunction, 0, kParallelBankRegisters, out, c.cancel),
             kParallelBankFunction)) {
    if (out.size() < 7 + 8) return PollResult::kFailed;  // a shorter data length
    StoreParallelWords(out, 2, summary.header, 0);
  }
  if (c.Cancelled()) return PollResult::kCancelled;
  Delay(20);
  if (!c.Note(ParallelRead(c.port, kParallelUnit, kParallelPacksFunction, 0, kParallelHeaderRegisters, out, c.cancel),
              kParallelPacksFunction) ||
      out.size() < 7 + 48) {
    return c.Cancelled() ? PollResult::kCancelled : PollResult::kFailed;
  }
  StoreParallelWords(out, 30, summary.header, 2);
  Delay(30);
  for (size_t p = 0; p < kParallelPacks; ++p) {
    if (!((summary.PresenceMask() >> p) & 1)) continue;
    if (c.Cancelled()) return PollResult::kCancelled;
    Delay(20);
    const uint16_t start = ParallelPackStart(p);
    const auto end = static_cast<uint16_t>(start + kParallelPackRegisters);
    if (c.Note(ParallelRead(c.port, kParallelUnit, kParallelPacksFunction, start, end, out, c.cancel),
               kParallelPacksFunction)) {
      StoreParallelWords(out, kParallelPackWords, summary.packs[p], 0);
    }
  }
  return c.Cancelled() ? PollResult::kCancelled : PollResult::kParallelOk;
}

}  // namespace

int ReadStatusOf(PollResult result) {
  switch (result) {
    case PollResult::kPortBusy:
    case PollResult::kCancelled: return 0;
    default: return static_cast<int>(result);
  }
}

std::vector<uint8_t> ClockWriteBuffer(int year, int month, int day, int hour, int minute, int second) {
  return {6,
          ToBcd(second),
          ToBcd(minute),
          static_cast<uint8_t>(ToBcd(hour) | 0x80),
          ToBcd(day),
          ToBcd(month),
          ToBcd(year - 2000)};
}

PollOutcome RunPollCycle(SerialLink& port, const PollRequest& req, PollRecords& records, const PollCallbacks& cb,
                         const CancelToken* cancel) {
  Report(cb, kReadUnderWay);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Cycle cycle{port, cancel, {}};
  PollResult status = PollResult::kFailed;
  const uint8_t address = req.address;
  if (cycle.Cancelled()) status = PollResult::kCancelled;
  else if (address < kAddressAllLegacy) status = ReadSingleBoard(cycle, req, records.pack);
  else if (address == kAddressAllLegacy) status = ReadLegacy(cycle, records.legacy);
  else if (address == kAddressAllParallel) status = ReadParallel(cycle, records.parallel);
  if (status != PollResult::kCancelled) {
    if (cb.cycleEnded) cb.cycleEnded(ReadStatusOf(status));
    Report(cb, ReadStatusOf(status));
  }
  return {status, cycle.failure};
}

PollOutcome PollOnce(const PollRequest& req, PollRecords& records, const PollCallbacks& cb,
                     const CancelToken* cancel) {
  PortSession session;
  const SessionOpen open = session.Open(req.link, 0, cancel, StopBitsChoice::kOne);
  if (open != SessionOpen::kOpen) {
    const auto result = SessionFailureOutcome<PollResult>(open);
    if (result == PollResult::kPortError) Report(cb, kReadPortError);
    return {result, {}};
  }
  return RunPollCycle(session.Link(), req, records, cb, cancel);
}

}  // namespace mt
