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

#include "core/comm/board_job.h"
#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/comm/transaction_error.h"
#include "core/parameters/parameter_set.h"

namespace mt {

enum class [[nodiscard]] ParameterOutcome : uint8_t {
  kDone,         // the whole sequence succeeded
  kAfeMismatch,  // the board answers, but as another front-end chip (or without the chip register)
  kNoAnswer,     // the board answers nothing at all (cable, port, device address)
  kFailed,       // a register transaction failed (the failure says which and why)
  kPortBusy,     // another job held the port for the whole wait (jobs only)
  kPortError,    // the port could not be opened (jobs only)
  kCancelled,    // stopped at a safe point; the setting mode was left without storing
};
// The outcome, and for kFailed the transaction that failed and why.
using ParameterResult = Result<ParameterOutcome>;

// Progress positions. The read bar runs 0..85 and the worker sets positions
// up to 93; the write bar runs 0..50, positions go up to 91 and end at 50.
inline constexpr int kReadProgressRange = 85;
inline constexpr int kReadLastPosition = 93;
inline constexpr int kWriteProgressRange = 50;
inline constexpr int kWriteLastPosition = 91;

// Reads register 0x00 and compares it with `afe`; with the OZ chip one more
// read is tried when the first stays silent. A board silent at 0x00 is asked
// the register every board answers (the basic information, 0x03): silent
// there too, it is not answering at all (kNoAnswer, with that read's
// failure); answering there, it has no chip register: it passes with the TI
// chip (which has none) and is the other chip otherwise (kAfeMismatch,
// naming the silent 0x00). kAfeMismatch also when 0x00 holds another value.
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

// The read-back a write may ask for, in the write's own session once the
// set is stored: the same read as ReadParameters, on its own progress scale
// (position 0 first, when it starts). `ran` stays false when the write did
// not end done or was cancelled.
struct ParameterReadBack {
  ProgressFn progress;
  bool ran = false;
  ParameterResult result{ParameterOutcome::kCancelled};
  ParameterSet set;  // the board's set when result is kDone
};

// The read and the write as the app, bmsctl and the tests run them: through
// the board-job runner (SessionFor(kParameterRead / kParameterWrite, link):
// the page's wait for a busy port, the configured stop bits), the line
// closed and the flag freed on every path. Progress and the cancel token
// come with the hooks.
ParameterResult RunParameterRead(const SessionSettings& session, uint8_t address, Afe afe, ParameterSet& set,
                                 const JobHooks& hooks = {});
ParameterResult RunParameterWrite(const SessionSettings& session, uint8_t address, Afe afe, const ParameterSet& set,
                                  const JobHooks& hooks = {}, ParameterReadBack* readBack = nullptr);

// The message for an outcome of a read or a write, in the interface language
// (empty for kDone).
std::string ReadOutcomeMessage(ParameterOutcome outcome, Language lang);
std::string WriteOutcomeMessage(ParameterOutcome outcome, Language lang);
// The same followed by the failed transaction ("... (register 0x25: the
// board did not answer in time)") when there is one.
std::string ReadOutcomeMessage(const ParameterResult& result, Language lang);
std::string WriteOutcomeMessage(const ParameterResult& result, Language lang);

}  // namespace mt
