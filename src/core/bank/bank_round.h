#pragma once
// One polling round over a bank: every chosen address read in turn on one
// session of the line, one status record a pack (basic information, cell
// voltages, hardware text), as the single-board cycle reads them. A pack
// that does not give its basic information is named with the failed
// transaction and skipped (its cells and text are not asked for), and the
// round goes on with the next address.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/bank/bank_scan.h"
#include "core/comm/transaction_error.h"
#include "core/monitoring/pack_status.h"

namespace mt {

struct BankReading {
  int address = 0;
  bool answered = false;         // the basic information came: `status` holds this round's values
  TransactionFailure failure;    // what failed (for a pack that did not answer, its basic information)
  PackStatus status;
  std::chrono::steady_clock::time_point at{};  // when the reading was taken
};

// Called after each pack, on the job's thread.
using BankReadingFn = std::function<void(const BankReading& reading)>;

// Reads one pack over an open line.
BankReading ReadBankPack(SerialLink& port, uint8_t address, const CancelToken* cancel = nullptr);

// The round over an open line: `readings` gets one entry per address read
// (fewer when cancelled).
BankResult PollBankRound(SerialLink& port, std::span<const int> addresses, std::vector<BankReading>& readings,
                         const CancelToken* cancel = nullptr, const BankReadingFn& each = {});
// The round through the board-job runner: one session for the whole round,
// taken only when the port is free now (as every polling tick takes it).
BankResult RunBankRound(const SessionSettings& session, std::span<const int> addresses,
                        std::vector<BankReading>& readings, const JobHooks& hooks = {}, const BankReadingFn& each = {});

}  // namespace mt
