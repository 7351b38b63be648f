#pragma once
// Which addresses of an RS485 bus have a pack behind them. Each address is
// asked once for its basic information with a short deadline: a pack that
// answers is there; silence, a damaged or a refused reply leave it out. One
// attempt an address keeps a scan of 0..15 with a few packs to seconds (an
// address with nobody behind it costs about half a second); a pack that
// missed its one chance shows on the next scan.
#include <cstdint>
#include <span>
#include <vector>

#include "core/comm/board_job.h"
#include "core/comm/job_result.h"
#include "core/comm/serial_link.h"

namespace mt {

enum class [[nodiscard]] BankOutcome : uint8_t {
  kDone,       // every address was asked (or read); the per-pack results say which answered
  kPortBusy,   // another job held the port
  kPortError,  // the port did not open
  kCancelled,  // stopped between two addresses (or while waiting for a reply)
};
using BankResult = Result<BankOutcome>;

// The single-board addresses of a bus.
inline constexpr int kBankAddressCount = 16;
// How long a scan waits for an address's reply to begin, and for the rest.
inline constexpr int kScanHeaderMs = 500;
inline constexpr int kScanRestMs = 1000;

// One address asked over an open line: true when a good reply came.
bool ProbeAddress(SerialLink& port, uint8_t address, const CancelToken* cancel = nullptr);

// Asks `addresses` in turn over an open line; `found` gets those that
// answered, in the order asked. Progress: the number of addresses asked.
BankResult ScanBank(SerialLink& port, std::span<const int> addresses, std::vector<int>& found,
                    const CancelToken* cancel = nullptr, const ProgressFn& progress = {});
// The scan through the board-job runner (as a polling job: the port taken
// only when it is free now), the line closed on every path.
BankResult RunBankScan(const SessionSettings& session, std::span<const int> addresses, std::vector<int>& found,
                       const JobHooks& hooks = {});
// 0..15.
std::vector<int> AllBankAddresses();

}  // namespace mt
