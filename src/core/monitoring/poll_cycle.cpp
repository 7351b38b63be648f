/*
 * Runs one polling cycle over an open serial line and maps how it ended to a status number for
 * display. RunPollCycle picks a reader from the address's scope: one board, all packs by the
 * legacy protocol, or all packs in parallel mode. Each reader runs a fixed sequence of
 * transactions with short delays between them and decodes each good reply into the caller's
 * records. A Cycle value carries the port and cancel token through the readers and keeps the
 * latest failed transaction, which becomes the result's failure. The token is checked between
 * transactions, and a cancelled cycle returns without calling cycleEnded.
 */
#include "core/monitoring/poll_cycle.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/frame.h"
#include "core/comm/board_job.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

// What a cycle passes along: the line, the token, and the last failure.
struct Cycle {
  SerialLink& port;
  const CancelToken* cancel;
  // Each failed Note overwrites this, so it holds the last failure of the cycle; a later success
  // does not clear it.
  TransactionFailure failure;

  // Runs a transaction and notes its failure with the register.
  bool Note(TransactionResult result, uint32_t reg) {
    // The register tags the failure so the result says which read or write went wrong; the
    // result's truth value is passed back so callers can test it inline.
    if (!result) failure = {result.error, reg};
    return static_cast<bool>(result);
  }
  bool Cancelled() const { return IsCancelled(cancel); }
};

// Status becomes kDone once basic info or cell voltages decode; the hardware version and clock
// steps only add to the record and never change it, so a board that answers just the first read
// still ends kDone.
PollOutcome ReadSingleBoard(Cycle& c, const PollRequest& req, PackStatus& pack) {
  PollOutcome status = PollOutcome::kFailed;
  std::vector<uint8_t> out;
  if (c.Note(ReadBlock(c.port, req.address, kRegBasicInfo, out, c.cancel), kRegBasicInfo)) {
    status = PollOutcome::kDone;
    // The decoders get the reply from its second byte on; a failed read leaves the record's
    // earlier values in place.
    DecodeBasicInfo(std::span(out).subspan(1), pack);
  }
  if (c.Cancelled()) return PollOutcome::kCancelled;
  Delay(30);
  if (c.Note(ReadBlock(c.port, req.address, kRegCellVoltages, out, c.cancel), kRegCellVoltages)) {
    status = PollOutcome::kDone;
    DecodeCellVoltages(std::span(out).subspan(1), pack);
  }
  if (c.Cancelled()) return PollOutcome::kCancelled;
  Delay(30);
  if (c.Note(ReadBlock(c.port, req.address, kRegHardwareVersion, out, c.cancel), kRegHardwareVersion)) {
    DecodeHardwareVersion(std::span(out).subspan(1), pack);
  }
  if (c.Cancelled()) return PollOutcome::kCancelled;
  if (req.link.readRtc) {
    // exchange(0) reads and clears the request in one step, so one request gives at most one
    // write, and a failed write is not retried on a later cycle.
    if (req.clockWriteRequest && req.clockWriteRequest->exchange(0) == 1) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      const auto counted = ClockWriteBuffer(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec);
      // A failed write is noted as the failure but leaves status as it was; the clock is read back
      // just below.
      c.Note(WriteBlock(c.port, req.address, kRegBoardClock, counted, c.cancel), kRegBoardClock);
      Delay(10);
    }
    if (c.Cancelled()) return PollOutcome::kCancelled;
    if (c.Note(ReadBlock(c.port, req.address, kRegClock, out, c.cancel), kRegClock)) DecodeClock(std::span(out).subspan(1), pack);
    if (c.Cancelled()) return PollOutcome::kCancelled;
  }
  return status;
}

// The legacy marker stands in as the register tag; on failure the entry count is zeroed, so the
// list shows no packs rather than the previous cycle's entries.
PollOutcome ReadLegacy(Cycle& c, LegacyPackList& legacy) {
  std::vector<uint8_t> reply;
  if (!c.Note(LegacyAllRead(c.port, reply, c.cancel), kLegacyReplyMarker)) {
    legacy.count = 0;
    return c.Cancelled() ? PollOutcome::kCancelled : PollOutcome::kFailed;
  }
  DecodeLegacyReply(reply, legacy);
  return PollOutcome::kDone;
}

PollOutcome ReadParallel(Cycle& c, ParallelSummary& summary) {
  std::vector<uint8_t> out;
  if (c.Note(ParallelRead(c.port, kParallelUnit, kParallelBankFunction, 0, kParallelBankRegisters, out, c.cancel),
             kParallelBankFunction)) {
    // A short first reply ends the cycle kFailed at once, without the second read, while a failed
    // first read still goes on to it.
    if (out.size() < 7 + 8) return PollOutcome::kFailed;  // a shorter data length
    StoreParallelWords(out, 2, summary.header, 0);
  }
  if (c.Cancelled()) return PollOutcome::kCancelled;
  Delay(20);
  // Unlike the first read, this one is required: a failure or a reply under 55 bytes ends the
  // cycle.
  if (!c.Note(ParallelRead(c.port, kParallelUnit, kParallelPacksFunction, 0, kParallelHeaderRegisters, out, c.cancel),
              kParallelPacksFunction) ||
      out.size() < 7 + 48) {
    return c.Cancelled() ? PollOutcome::kCancelled : PollOutcome::kFailed;
  }
  StoreParallelWords(out, 30, summary.header, 2);
  Delay(30);
  for (size_t p = 0; p < kParallelPacks; ++p) {
    // The presence mask comes from the header words just stored, so only packs it marks are read;
    // a pack whose read fails keeps its previous words, and the cycle still ends kDone.
    if (!((summary.PresenceMask() >> p) & 1)) continue;
    if (c.Cancelled()) return PollOutcome::kCancelled;
    Delay(20);
    const uint16_t start = ParallelPackStart(p);
    const auto end = static_cast<uint16_t>(start + kParallelPackRegisters);
    if (c.Note(ParallelRead(c.port, kParallelUnit, kParallelPacksFunction, start, end, out, c.cancel),
               kParallelPacksFunction)) {
      StoreParallelWords(out, kParallelPackWords, summary.packs[p], 0);
    }
  }
  return c.Cancelled() ? PollOutcome::kCancelled : PollOutcome::kDone;
}

}  // namespace

// Addresses below kAddressAllLegacy are single boards; any address other than the two all-pack
// values has no scope, and RunPollCycle ends it kFailed.
PollScope PollScopeOf(uint8_t address) {
  if (address < kAddressAllLegacy) return PollScope::kSingleBoard;
  if (address == kAddressAllLegacy) return PollScope::kAllPacksLegacy;
  if (address == kAddressAllParallel) return PollScope::kAllPacksParallel;
  return PollScope::kNone;
}

// Port problems and cancel map directly; kDone picks by scope, so a parallel address gives 45,
// while kDone at an address with no scope falls back to 20.
int ReadStatusNumber(PollOutcome outcome, uint8_t address) {
  switch (outcome) {
    case PollOutcome::kPortError:
    case PollOutcome::kPortBusy: return 1;
    case PollOutcome::kFailed: return 20;
    case PollOutcome::kCancelled: return 0;
    case PollOutcome::kDone: break;
  }
  switch (PollScopeOf(address)) {
    case PollScope::kSingleBoard: return 40;
    case PollScope::kAllPacksParallel: return 45;
    case PollScope::kAllPacksLegacy: return 50;
    case PollScope::kNone: break;
  }
  return 20;
}

// For example 45 gives "poll.status.45".
std::string ReadStatusKey(int number) { return "poll.status." + std::to_string(number); }

// The leading 6 counts the six BCD bytes after it; the year is stored as its offset from 2000.
std::vector<uint8_t> ClockWriteBuffer(int year, int month, int day, int hour, int minute, int second) {
  return {6,
          ToBcd(second),
          ToBcd(minute),
          static_cast<uint8_t>(ToBcd(hour) | 0x80),
          ToBcd(day),
          ToBcd(month),
          ToBcd(year - 2000)};
}

PollResult RunPollCycle(SerialLink& port, const PollRequest& req, PollRecords& records, const PollCallbacks& cb,
                        const CancelToken* cancel) {
  // underWay is reported before the 100 ms pause and before the first transaction.
  if (cb.underWay) cb.underWay();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Cycle cycle{port, cancel, {}};
  PollOutcome status = PollOutcome::kFailed;
  // A token already cancelled skips every reader; the kNone case then tells a cancel (kCancelled)
  // from an address outside every scope (kFailed).
  switch (cycle.Cancelled() ? PollScope::kNone : PollScopeOf(req.address)) {
    case PollScope::kSingleBoard: status = ReadSingleBoard(cycle, req, records.pack); break;
    case PollScope::kAllPacksLegacy: status = ReadLegacy(cycle, records.legacy); break;
    case PollScope::kAllPacksParallel: status = ReadParallel(cycle, records.parallel); break;
    case PollScope::kNone: status = cycle.Cancelled() ? PollOutcome::kCancelled : PollOutcome::kFailed; break;
  }
  PollResult result;
  result.outcome = status;
  result.failure = cycle.failure;
  // A cancelled cycle reports nothing more; every other outcome reaches cycleEnded together with
  // the last failure.
  if (status != PollOutcome::kCancelled && cb.cycleEnded) cb.cycleEnded(result);
  return result;
}

PollResult PollOnce(const PollRequest& req, PollRecords& records, const PollCallbacks& cb,
                    const CancelToken* cancel) {
  // The cycle runs on line.link, the link the runner hands over, with the same token given to the
  // runner and the cycle.
  return RunBoardJob<PollOutcome>(SessionFor(BoardJobKind::kPolling, req.link), {cancel, {}, {}},
                                  [&](const JobLine& line) { return RunPollCycle(line.link, req, records, cb, cancel); });
}

}  // namespace mt
