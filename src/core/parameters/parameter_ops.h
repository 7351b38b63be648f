#pragma once
// Reading and writing the board's parameter set over an open port. Both check
// the board's front-end chip type first, work inside the setting mode, report
// progress positions as the page's progress bars take them, and leave the
// setting mode on every path after entering it: a failed read or write sends
// the leave without storing, so the board is never left waiting in its
// setting mode and nothing half-written is stored.
#include <cstdint>
#include <functional>
#include <string>

#include "core/comm/link_settings.h"
#include "core/comm/serial_link.h"
#include "core/parameters/parameter_set.h"

namespace mt {

enum class ParameterOutcome {
  kDone,         // the whole sequence succeeded
  kAfeMismatch,  // the board reports another front-end chip (or none, where one is required)
  kFailed,       // a register transaction failed
  kPortError,    // the port could not be opened (jobs only)
};

// Progress positions. The read bar runs 0..85 and the worker sets positions
// up to 93; the write bar runs 0..50, positions go up to 91 and end at 50.
inline constexpr int kReadProgressRange = 85;
inline constexpr int kReadLastPosition = 93;
inline constexpr int kWriteProgressRange = 50;
inline constexpr int kWriteLastPosition = 91;
using ProgressFn = std::function<void(int position)>;

// Reads register 0x00 and compares it with `afe`. A board that does not
// answer passes with the TI chip (it has no such register) and fails otherwise
// after one more try.
bool CheckFrontEnd(SerialLink& port, uint8_t address, int afe);

// Clears `set` and fills it from the board. kDone only when every register,
// text and the leave went through; the set then holds the board's values.
ParameterOutcome ReadParameters(SerialLink& port, uint8_t address, int afe, ParameterSet& set,
                                const ProgressFn& progress = {});
// Writes every parameter register and the three texts, then stores them
// (0x01 <- 0x2828). Register 0xAA is never written.
ParameterOutcome WriteParameters(SerialLink& port, uint8_t address, int afe, const ParameterSet& set,
                                 const ProgressFn& progress = {});

// The workers' whole job: open the port with the link settings (configured
// stop bits), run the operation, close the port, release the port-busy flag.
// The caller has marked the port busy.
ParameterOutcome RunParameterRead(const LinkSettings& link, uint8_t address, int afe, ParameterSet& set,
                                  const ProgressFn& progress = {});
ParameterOutcome RunParameterWrite(const LinkSettings& link, uint8_t address, int afe, const ParameterSet& set,
                                   const ProgressFn& progress = {});

// The message for an outcome of a read or a write, in the interface language
// (empty for kDone).
std::string ReadOutcomeMessage(ParameterOutcome outcome, int lang);
std::string WriteOutcomeMessage(ParameterOutcome outcome, int lang);

}  // namespace mt
