/*
 * Reads each bank pack's status over one serial link. ReadBankPack reads basic info, then cell
 * voltages and hardware version with a pause before each, into one reading. PollBankRound walks
 * the addresses in order, and RunBankRound runs that round as a board job.
 */
#include "core/bank/bank_round.h"

#include "core/comm/delay.h"
#include "core/comm/registers.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

// The pause between the reads of one pack, as the single-board cycle keeps it.
constexpr int kPauseBetweenReadsMs = 30;

}  // namespace

BankReading ReadBankPack(SerialLink& port, uint8_t address, const CancelToken* cancel) {
  BankReading r;
  r.address = address;
  std::vector<uint8_t> out;
  auto note = [&r](TransactionResult result, uint8_t reg) {
    // Only the latest failure is kept, with its register.
    if (!result) r.failure = {result.error, reg};
    return static_cast<bool>(result);
  };
  // No answer to basic info: the pack stays unanswered and the other reads are skipped.
  if (!note(ReadBlock(port, address, kRegBasicInfo, out, cancel), kRegBasicInfo)) {
    r.at = std::chrono::steady_clock::now();
    return r;
  }
  r.answered = true;
  // The decoders are given the reply without its first byte.
  DecodeBasicInfo(std::span(out).subspan(1), r.status);
  for (const uint8_t reg : {kRegCellVoltages, kRegHardwareVersion}) {
    if (IsCancelled(cancel)) break;
    Delay(kPauseBetweenReadsMs);
    // A failed later read keeps the basic info and goes on to the next register.
    if (!note(ReadBlock(port, address, reg, out, cancel), reg)) continue;
    if (reg == kRegCellVoltages) DecodeCellVoltages(std::span(out).subspan(1), r.status);
    else DecodeHardwareVersion(std::span(out).subspan(1), r.status);
  }
  r.at = std::chrono::steady_clock::now();
  return r;
}

BankResult PollBankRound(SerialLink& port, std::span<const int> addresses, std::vector<BankReading>& readings,
                         const CancelToken* cancel, const BankReadingFn& each) {
  readings.clear();
  for (const int address : addresses) {
    if (IsCancelled(cancel)) return {BankOutcome::kCancelled};
    BankReading reading = ReadBankPack(port, static_cast<uint8_t>(address), cancel);
    // A cancel that interrupted this pack's read ends the round with no reading stored for it; a
    // pack that failed otherwise is still kept.
    if (IsCancelled(cancel) && reading.failure.error == TransactionError::kCancelled) {
      return {BankOutcome::kCancelled};
    }
    readings.push_back(reading);
    if (each) each(readings.back());
  }
  return {};
}

BankResult RunBankRound(const SessionSettings& session, std::span<const int> addresses,
                        std::vector<BankReading>& readings, const JobHooks& hooks, const BankReadingFn& each) {
  readings.clear();
  return RunBoardJob<BankOutcome>(session, hooks, [&](const JobLine& line) {
    return PollBankRound(line.link, addresses, readings, line.cancel, each);
  });
}

}  // namespace mt
