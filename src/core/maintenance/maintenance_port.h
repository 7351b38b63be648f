#pragma once
// What every short maintenance job shares: the message it ends with (text,
// title and icon as catalogue keys, so each front end shows them in its own
// way and language, plus the failed transaction behind it), and how long
// each page waits for the port. The port itself is taken through a
// PortSession (core/comm/port_session.h).
#include <cstdint>
#include <string>

#include "core/comm/transaction_error.h"

namespace mt {

enum class MessageIcon { kNone, kInformation, kError, kQuestion };

struct [[nodiscard]] MaintenanceMessage {
  const char* textKey = nullptr;   // nullptr: the job ends without a message
  const char* titleKey = nullptr;  // "title.prompt", "title.error", ...
  MessageIcon icon = MessageIcon::kNone;
  bool success = false;
  TransactionFailure failure{};  // the transaction that failed, when one did
  bool cancelled = false;        // the job stopped at the technician's request before it sent anything more
};

inline MaintenanceMessage PromptMessage(const char* key, bool success, TransactionFailure failure = {}) {
  return {key, "title.prompt", MessageIcon::kInformation, success, failure};
}
inline MaintenanceMessage ErrorMessage(const char* key, TransactionFailure failure = {}) {
  return {key, "title.error", MessageIcon::kError, false, failure};
}
// A job whose token was cancelled before its exchange (or between two of
// its transactions): "Cancelled."
inline MaintenanceMessage CancelledMessage() {
  return {"job.cancelled", "title.prompt", MessageIcon::kInformation, false, {}, true};
}

// How long each page waits for the port-busy flag before it gives up.
inline constexpr int kCalibrationPortWaitMs = 5000;
inline constexpr int kCommandPortWaitMs = 5000;
inline constexpr int kModbusPortWaitMs = 2000;
inline constexpr int kSettingsPortWaitMs = 3000;
inline constexpr int kHistoryShortPortWaitMs = 3000;
inline constexpr int kHistoryReadPortWaitMs = 5000;

}  // namespace mt
