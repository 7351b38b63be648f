#pragma once
// Why a register transaction (or a boot-loader or Modbus exchange) failed,
// and where: the error each transaction carries in its result, and the
// failure an operation hands back with its outcome, so that a message can
// say "register 0x25: the board did not answer" instead of only "failed".
#include <cstdint>
#include <string>
#include "core/text/language.h"

namespace mt {

enum class TransactionError : uint8_t {
  kNone,
  kNoReply,            // no complete reply before the deadline (nothing, or too few bytes)
  kChecksum,           // the reply's checksum, CRC or trailer does not match
  kErrorStatus,        // the board answered with its error status (status bit 7)
  kLengthBeyondLimit,  // the reply declares more data than a reply may carry
  kWriteFailed,        // the request did not go out on the line
  kCancelled,          // the job was cancelled while it waited for the reply
  kLineGone,           // the serial line went away (adapter pulled out, device gone)
  kConnectionDropped,  // the network converter closed the connection
};

// The result of one transaction: true when it succeeded; otherwise the
// error of its last attempt. `if (!ReadWord(...))` reads as before.
struct [[nodiscard]] TransactionResult {
  TransactionError error = TransactionError::kNone;
  constexpr explicit operator bool() const { return error == TransactionError::kNone; }
};

// Where an operation's exchange failed: the error of the transaction that
// ended it and its register (for a boot-loader download, the block number).
// Every job's Result carries one (core/comm/job_result.h).
struct TransactionFailure {
  TransactionError error = TransactionError::kNone;
  uint32_t reg = 0;
  constexpr bool Failed() const { return error != TransactionError::kNone; }
};

// The error of a request that did not go out, or of a reply that did not
// come, on `lossOfLine`: the line's loss when it went away, else `otherwise`.
class SerialLink;
TransactionError LineError(const SerialLink& link, TransactionError otherwise);

// Catalogue key and text of an error ("comm.error.no_reply").
const char* TransactionErrorKey(TransactionError error);
std::string TransactionErrorText(TransactionError error, Language lang);
// "register 0x25: the board did not answer in time"; "" when nothing failed.
std::string TransactionFailureText(const TransactionFailure& failure, Language lang);
// The same for a boot-loader download: "block 12: ...".
std::string BlockFailureText(const TransactionFailure& failure, Language lang);

}  // namespace mt
