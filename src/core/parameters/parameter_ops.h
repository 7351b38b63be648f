#pragma once
// Reading and writing the board's parameter set over an open line. Both
// check the board's front-end chip type first, work inside the setting mode,
// report progress positions as the page's progress bars take them, and leave
// the setting mode on every path after entering it: a failed or cancelled
// read or write sends the leave without storing (0x01 <- 0x0000), so the
// board is never left waiting in its setting mode and nothing half-written
// is stored.
#include <cstdint>
#include <functional>
#include <string>

#include "core/comm/cancel_token.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/parameters/parameter_set.h"

namespace mt {

enum class [[nodiscard]] ParameterOutcome {
  kDone,         // the whole sequence succeeded
  kAfeMismatch,  // the board reports another front-end chip (or none, where one is required)
  kFailed,       // a register transaction failed (the failure says which and why)
  kPortError,    // the port could not be opened (jobs only)
  kPortBusy,     // another job held the port for the whole wait (jobs only)
  kCancelled,    // stopped at a safe point; the setting mode was left without storing
};
// The outcome, and for kFailed the transaction that failed and why.
using ParameterResult = OperationResult<ParameterOutcome>;

// How long the read and the write wait for a busy port.
inline constexpr int kParameterReadPortWaitMs = 3000;
inline constexpr int kParameterWritePortWaitMs = 5000;

// Progress positions. The read bar runs 0..85 and the worker sets positions
// up to 93; the write bar runs 0..50, positions go up to 91 and end at 50.
inline constexpr int kReadProgressRange = 85;
inline constexpr int kReadLastPosition = 93;
inline constexpr int kWriteProgressRange = 50;
inline constexpr int kWriteLastPosition = 91;
using ProgressFn = std::function<void(int position)>;

// Reads register 0x00 and compares it with `afe`. A board that does not
// answer passes with the TI chip (it has no such register); otherwise one
// more read is tried. kAfeMismatch when the board answered with another
// value, or did not answer (a board without the chip register); in that
// case the result carries the read's failure, so the message names it.
ParameterResult CheckFrontEnd(SerialLink& port, uint8_t address, Afe afe);

// Clears `set` and fills it from the board. kDone only when every register,
// text and the leave went through; the set then holds the board's values.
// The token is checked between registers.
ParameterResult ReadParameters(SerialLink& port, uint8_t address, Afe afe, ParameterSet& set,
                               const ProgressFn& progress = {}, const CancelToken* cancel = nullptr);
// Writes every parameter register and the three texts, then stores them
// (0x01 <- 0x2828). Register 0xAA is never written. Cancelled before the
// store, the board leaves its setting mode without storing.
ParameterResult WriteParameters(SerialLink& port, uint8_t address, Afe afe, const ParameterSet& set,
                                const ProgressFn& progress = {}, const CancelToken* cancel = nullptr);

// The workers' whole job: take the port through a PortSession (the page's
// wait limit, the configured stop bits), run the operation, close the port
// and free the flag on every path.
ParameterResult RunParameterRead(const LinkSettings& link, uint8_t address, Afe afe, ParameterSet& set,
                                 const ProgressFn& progress = {}, const CancelToken* cancel = nullptr,
                                 int waitLimitMs = kParameterReadPortWaitMs);
ParameterResult RunParameterWrite(const LinkSettings& link, uint8_t address, Afe afe, const ParameterSet& set,
                                  const ProgressFn& progress = {}, const CancelToken* cancel = nullptr,
                                  int waitLimitMs = kParameterWritePortWaitMs);

// The message for an outcome of a read or a write, in the interface language
// (empty for kDone).
std::string ReadOutcomeMessage(ParameterOutcome outcome, Language lang);
std::string WriteOutcomeMessage(ParameterOutcome outcome, Language lang);
// The same followed by the failed transaction ("... (register 0x25: the
// board did not answer in time)") when there is one.
std::string ReadOutcomeMessage(const ParameterResult& result, Language lang);
std::string WriteOutcomeMessage(const ParameterResult& result, Language lang);

}  // namespace mt
