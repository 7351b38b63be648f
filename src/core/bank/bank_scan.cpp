/*
 * Finds which bus addresses have a pack behind them by sending each one a basic-information read
 * and accepting a well-formed reply. ProbeAddress does one exchange on an open link, and ScanBank
 * loops it with cancel checks and progress. RunBankScan wraps the loop in a board job, so the port
 * session opens and closes around it.
 */
#include "core/bank/bank_scan.h"

#include "core/comm/delay.h"
#include "core/comm/frame.h"
#include "core/comm/registers.h"
#include "core/comm/trace.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

// The silence before every request, as every transaction keeps it.
constexpr int kPauseBeforeRequestMs = 20;

}  // namespace

bool ProbeAddress(SerialLink& port, uint8_t address, const CancelToken* cancel) {
  Delay(kPauseBeforeRequestMs);
  const std::vector<uint8_t> request = BuildReadRequest(address, kRegBasicInfo);
  // Stale bytes are dropped first so that an earlier late reply is not taken as this address's
  // answer.
  port.DiscardInput();
  TraceBytes("TX", request);
  if (!port.Write(request.data(), request.size())) return false;
  std::vector<uint8_t> reply;
  if (!CollectBytes(port, reply, 5, TickMs() + kScanHeaderMs, cancel)) return false;
  // The fifth byte gives the data length, and the whole reply is then m + 8 bytes, for example 28
  // for m = 20. A length over kMaxReplyData ends the probe at once.
  const size_t m = reply[4];
  if (m > kMaxReplyData) return false;
  if (!CollectBytes(port, reply, m + 8, TickMs() + kScanRestMs, cancel)) return false;
  TraceBytes("RX", reply);
  return ReplyAccepted(reply);
}

BankResult ScanBank(SerialLink& port, std::span<const int> addresses, std::vector<int>& found,
                    const CancelToken* cancel, const ProgressFn& progress) {
  found.clear();
  int asked = 0;
  for (const int address : addresses) {
    if (IsCancelled(cancel)) return {BankOutcome::kCancelled};
    if (ProbeAddress(port, static_cast<uint8_t>(address), cancel)) found.push_back(address);
    if (progress) progress(++asked);
  }
  // This check runs again after the loop so that a cancel during the last probe reports
  // kCancelled, not a finished scan.
  if (IsCancelled(cancel)) return {BankOutcome::kCancelled};
  return {};
}

BankResult RunBankScan(const SessionSettings& session, std::span<const int> addresses, std::vector<int>& found,
                       const JobHooks& hooks) {
  // `found` is cleared here too, so a port that is busy or fails to open leaves no stale
  // addresses.
  found.clear();
  return RunBoardJob<BankOutcome>(session, hooks, [&](const JobLine& line) {
    return ScanBank(line.link, addresses, found, line.cancel, line.progress);
  });
}

std::vector<int> AllBankAddresses() {
  std::vector<int> all;
  for (int a = 0; a < kBankAddressCount; ++a) all.push_back(a);
  return all;
}

}  // namespace mt
