#pragma once
// The one shape every board job ends in: its own outcome (an enum class
// with kDone for success and the three session failures kPortBusy,
// kPortError and kCancelled, spelled the same in every job), the
// transaction that ended it (which register or block, which error) and,
// for kPortError, why the line did not open. Nothing converts it to the bare
// outcome: a caller reads `.outcome`, and a message can always name what
// failed.
#include "core/comm/serial_port.h"
#include "core/comm/transaction_error.h"

namespace mt {

// An outcome enum a board job may end in: success and the session failures
// under their one spelling.
template <typename Outcome>
concept BoardOutcome = requires {
  Outcome::kDone;
  Outcome::kPortBusy;
  Outcome::kPortError;
  Outcome::kCancelled;
};

template <BoardOutcome Outcome>
struct [[nodiscard]] Result {
  Outcome outcome = Outcome::kDone;
  TransactionFailure failure{};            // the transaction that ended the job, when one did
  OpenError openFailure = OpenError::kNone;  // with kPortError: why the line did not open

  constexpr bool Done() const { return outcome == Outcome::kDone; }
  constexpr bool Cancelled() const { return outcome == Outcome::kCancelled; }
};

}  // namespace mt
