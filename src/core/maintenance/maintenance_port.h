#pragma once
// What every short maintenance job shares: the message it ends with (text,
// title and icon as catalogue keys, so each front end shows them in its own
// way and language). The message is for display only: whether the job
// succeeded, was cancelled, and which transaction failed is in its Result,
// and a front end puts the failed transaction beneath the text. The port is
// taken through the board-job runner (core/comm/board_job.h), whose table
// holds how long each page waits for it.
#include <cstdint>
#include <string>

#include "core/comm/board_job.h"
#include "core/comm/transaction_error.h"

namespace mt {

struct MaintenanceMessage {
  const char* textKey = nullptr;   // nullptr: the job ends without a message
  const char* titleKey = nullptr;  // "title.prompt", "title.error", ...
  MessageIcon icon = MessageIcon::kNone;
  // The failed transaction goes beneath the text (not for the register
  // test panel, whose raw request names no register of the board).
  bool namesFailure = true;
};

inline MaintenanceMessage PromptMessage(const char* key) { return {key, "title.prompt", MessageIcon::kInformation}; }
inline MaintenanceMessage ErrorMessage(const char* key) { return {key, "title.error", MessageIcon::kError}; }
inline MaintenanceMessage NoMessage() { return {}; }
// A job whose token was cancelled before its exchange (or between two of
// its transactions): "Cancelled."
inline MaintenanceMessage CancelledMessage() { return PromptMessage("job.cancelled"); }

// How a short job on the board's settings ended: the hour count, the
// passwords, the protocols, the inverter limits, clearing the history log,
// setting the board clock. None of them enters the setting mode.
enum class [[nodiscard]] SettingsOutcome : uint8_t {
  kDone,
  kFailed,   // a transaction failed (the failure names it), or the board answered a value out of range
  kRefused,  // the input was refused before anything was sent
  kPortBusy,
  kPortError,
  kCancelled,  // nothing more was sent
};
using SettingsResult = Result<SettingsOutcome>;

enum class SettingsJob : uint8_t {
  kSetHours,
  kReadHours,
  kSetPasswords,
  kReadProtocols,
  kSetProtocols,
  kReadInverter,
  kSetInverter,
  kClearHistory,
  kSetClock,
};
// The message a short job ends with (none for a read that succeeded
// quietly, and none of its own for the protocols, whose text the panel
// shows).
MaintenanceMessage SettingsMessage(SettingsJob job, const SettingsResult& result);

// The message of a job of `kind` whose session did not open (busy or not
// opened), from the job table; nothing for a cancelled wait.
template <BoardOutcome Outcome>
MaintenanceMessage SessionMessage(BoardJobKind kind, Outcome outcome) {
  const BoardJobInfo& info = JobInfo(kind);
  if (outcome == Outcome::kPortBusy) return {info.occupiedKey, info.portTitleKey, info.portIcon};
  if (outcome == Outcome::kPortError) return {info.openFailedKey, info.portTitleKey, info.portIcon};
  return NoMessage();
}

}  // namespace mt
