/*
 * Turns a TransactionError into text. LineError puts the link's loss ahead of the caller's error.
 * TransactionErrorKey maps each error to a catalogue key for Tr. The two failure texts fill the
 * register or block number and the error text into a catalogue template.
 */
#include "core/comm/transaction_error.h"

#include "core/comm/serial_link.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"
#include "core/text/printf.h"

namespace mt {

// Only a loss reported by the line replaces `otherwise`, so a failed write on a pulled adapter
// reads as kLineGone.
TransactionError LineError(const SerialLink& link, TransactionError otherwise) {
  switch (link.Loss()) {
    case LineLoss::kNone: return otherwise;
    case LineLoss::kDeviceGone: return TransactionError::kLineGone;
    case LineLoss::kConnectionDropped: return TransactionError::kConnectionDropped;
  }
  // Reached only for a value outside the named enumerators.
  return otherwise;
}

const char* TransactionErrorKey(TransactionError error) {
  switch (error) {
    case TransactionError::kNone: return "comm.error.none";
    case TransactionError::kNoReply: return "comm.error.no_reply";
    case TransactionError::kChecksum: return "comm.error.checksum";
    case TransactionError::kErrorStatus: return "comm.error.error_status";
    case TransactionError::kLengthBeyondLimit: return "comm.error.length";
    case TransactionError::kWriteFailed: return "comm.error.write_failed";
    case TransactionError::kCancelled: return "comm.error.cancelled";
    case TransactionError::kLineGone: return "comm.error.line_gone";
    case TransactionError::kConnectionDropped: return "comm.error.connection_dropped";
  }
  return "comm.error.none";
}

std::string TransactionErrorText(TransactionError error, Language lang) {
  return std::string(Tr(TransactionErrorKey(error), lang));
}

std::string TransactionFailureText(const TransactionFailure& failure, Language lang) {
  if (!failure.Failed()) return {};
  // The register is shown in hex with at least two digits: 37 becomes 0x25.
  return TrFill("comm.error.at_register", lang,
                {{"register", Printf("0x%02X", static_cast<unsigned>(failure.reg))},
                 {"error", TransactionErrorText(failure.error, lang)}});
}

std::string BlockFailureText(const TransactionFailure& failure, Language lang) {
  if (!failure.Failed()) return {};
  // The block number is filled in as a plain unsigned number, not in hex.
  return TrFill("comm.error.at_block", lang,
                {{"block", static_cast<unsigned>(failure.reg)}, {"error", TransactionErrorText(failure.error, lang)}});
}

}  // namespace mt
