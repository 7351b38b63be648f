#include "core/parameters/parameter_ops.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/comm/byte_order.h"
#include "core/comm/delay.h"
#include "core/comm/board_job.h"
#include "core/comm/transactions.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

constexpr int kPauseMs = 20;
// The basic information every board answers (the polling cycle's first read).
constexpr uint8_t kRegBasicInformation = 0x03;
constexpr int kPauseAfterStoreMs = 500;

void Report(const ProgressFn& progress, int position) {
  if (progress) progress(position);
}

ParameterResult Done() { return {ParameterOutcome::kDone, {}}; }
ParameterResult Failed(TransactionResult result, uint32_t reg) {
  return {ParameterOutcome::kFailed, {result.error, reg}};
}

// A job inside the setting mode: each step either goes on or ends the job,
// and every end other than the store leaves the mode without storing while
// the board can still be reached.
class SettingModeJob {
 public:
  SettingModeJob(SerialLink& port, uint8_t address, const CancelToken* cancel)
      : port_(port), address_(address), cancel_(cancel) {}

  // The transaction failed (or the token was cancelled after it): leave
  // without storing and say why. Empty when the job goes on.
  std::optional<ParameterResult> Check(TransactionResult result, uint32_t reg) {
    if (!result) return Abandon(Failed(result, reg));
    if (IsCancelled(cancel_)) return Abandon({ParameterOutcome::kCancelled, {}});
    return std::nullopt;
  }

  ParameterResult Abandon(ParameterResult why) {
    (void)LeaveSettingMode(port_, address_, false);
    return why;
  }

 private:
  SerialLink& port_;
  uint8_t address_;
  const CancelToken* cancel_;
};

std::vector<uint8_t> CountedText(const ParameterSet& set, TextRegister which) {
  const size_t n = std::min<size_t>(set.TextSlot(which, 0), kTextMaxLength);
  std::vector<uint8_t> counted = {static_cast<uint8_t>(n)};
  for (size_t i = 1; i <= n; ++i) counted.push_back(static_cast<uint8_t>(set.TextSlot(which, i) & 0xFF));
  return counted;
}

// The check and the enter, common to the read and the write. Empty when the
// board is in its setting mode and the job goes on.
std::optional<ParameterResult> Begin(SerialLink& port, uint8_t address, Afe afe, const CancelToken* cancel) {
  if (IsCancelled(cancel)) return ParameterResult{ParameterOutcome::kCancelled, {}};
  if (ParameterResult check = CheckFrontEnd(port, address, afe); !check.Done()) return check;
  if (IsCancelled(cancel)) return ParameterResult{ParameterOutcome::kCancelled, {}};
  if (auto entered = EnterSettingMode(port, address); !entered) return Failed(entered, kRegEnterSetting);
  return std::nullopt;
}

}  // namespace

ParameterResult CheckFrontEnd(SerialLink& port, uint8_t address, Afe afe) {
  uint16_t value = 0;
  auto read = ReadWord(port, address, kRegChipType, value);
  if (!read && afe != kAfeTi) read = ReadWord(port, address, kRegChipType, value);
  if (read) return value == AfeIndex(afe) ? Done() : ParameterResult{ParameterOutcome::kAfeMismatch, {}};
  // Silent at the chip register: either a board without it, or no board
  // answering at all (a cable, a port or an address that is wrong). The
  // basic information is a register every board answers.
  std::vector<uint8_t> basic;
  if (const auto answered = ReadBlock(port, address, kRegBasicInformation, basic); !answered) {
    return {ParameterOutcome::kNoAnswer, {answered.error, kRegBasicInformation}};
  }
  // The TI chip has no chip register; a board that should report the OZ
  // chip and does not is the other chip.
  if (afe == kAfeTi) return Done();
  return {ParameterOutcome::kAfeMismatch, {read.error, kRegChipType}};
}

ParameterResult ReadParameters(SerialLink& port, uint8_t address, Afe afe, ParameterSet& set,
                               const ProgressFn& progress, const CancelToken* cancel) {
  set = ParameterSet{};
  if (auto ended = Begin(port, address, afe, cancel)) return *ended;
  SettingModeJob job(port, address, cancel);
  Report(progress, 1);

  uint16_t value = 0;
  for (int reg = kRegParamFirst; reg <= kRegParamLast; ++reg) {
    if (auto ended = job.Check(ReadWord(port, address, static_cast<uint8_t>(reg), value), reg)) return *ended;
    set.StoreWireValue(static_cast<uint8_t>(reg), value);
    Delay(kPauseMs);
    Report(progress, reg - kRegParamFirst + 2);
  }
  Report(progress, 50);
  for (int reg = kRegExtraFirst; reg <= kRegExtraLast; ++reg) {
    if (auto ended = job.Check(ReadWord(port, address, static_cast<uint8_t>(reg), value), reg)) return *ended;
    set.StoreWireValue(static_cast<uint8_t>(reg), value);
    Delay(kPauseMs);
    if (reg != kRegExtraLast) Report(progress, reg - kRegExtraFirst + 51);
  }

  std::vector<uint8_t> out;
  for (int k = 0; k < 3; ++k) {
    const auto [which, reg] = kTextRegisters[k];
    if (auto ended = job.Check(ReadBlock(port, address, reg, out), reg)) return *ended;
    // out[0] is the reply's data length m; the data's first byte is the text's count.
    const size_t m = std::min<size_t>(out[0], out.size() - 1);
    for (size_t i = 0; i < m && i < kTextSlots; ++i) set.SetTextSlot(which, i, out[i + 1]);
    Delay(kPauseMs);
    Report(progress, 89 + k);
  }
  if (auto ended = job.Check(ReadBlock(port, address, kRegReserved, out), kRegReserved)) return *ended;
  const size_t m = std::min<size_t>(out[0], out.size() - 1);
  for (size_t j = 0; j < m / 2 && j < kReservedSlots; ++j) {
    set.reserved[j] = ReadBe16(&out[1 + 2 * j]);
  }
  Report(progress, 92);

  Delay(kPauseMs);
  if (auto left = LeaveSettingMode(port, address, false); !left) {
    return job.Abandon(Failed(left, kRegLeaveSetting));
  }
  Report(progress, kReadLastPosition);
  return Done();
}

ParameterResult WriteParameters(SerialLink& port, uint8_t address, Afe afe, const ParameterSet& set,
                                const ProgressFn& progress, const CancelToken* cancel) {
  if (auto ended = Begin(port, address, afe, cancel)) return *ended;
  SettingModeJob job(port, address, cancel);
  Delay(kPauseMs);
  Report(progress, 1);

  for (int reg = kRegParamFirst; reg <= kRegParamLast; ++reg) {
    const auto r = static_cast<uint8_t>(reg);
    if (auto ended = job.Check(WriteWord(port, address, r, set.WireValue(r)), r)) return *ended;
    Delay(kPauseMs);
    Report(progress, reg - kRegParamFirst + 2);
  }
  for (int reg = kRegExtraFirst; reg <= kRegExtraLast; ++reg) {
    const auto r = static_cast<uint8_t>(reg);
    if (auto ended = job.Check(WriteWord(port, address, r, set.WireValue(r)), r)) return *ended;
    Delay(kPauseMs);
    Report(progress, reg - kRegExtraFirst + 50);
  }
  for (int k = 0; k < 3; ++k) {
    const auto [which, reg] = kTextRegisters[k];
    if (auto ended = job.Check(WriteBlock(port, address, reg, CountedText(set, which)), reg)) return *ended;
    Delay(kPauseMs);
    Report(progress, 89 + k);
  }
  // The last safe point: after the store there is nothing left to undo.
  if (IsCancelled(cancel)) return job.Abandon({ParameterOutcome::kCancelled, {}});
  if (auto stored = LeaveSettingMode(port, address, true); !stored) {
    return job.Abandon(Failed(stored, kRegLeaveSetting));
  }
  Delay(kPauseAfterStoreMs);
  Report(progress, kWriteProgressRange);
  return Done();
}

namespace {

std::string WithFailure(std::string message, const ParameterResult& result, Language lang) {
  if (message.empty() || !result.failure.Failed()) return message;
  return message + " (" + TransactionFailureText(result.failure, lang) + ")";
}

}  // namespace

ParameterResult RunParameterRead(const SessionSettings& session, uint8_t address, Afe afe, ParameterSet& set,
                                 const JobHooks& hooks) {
  return RunBoardJob<ParameterOutcome>(session, hooks, [&](const JobLine& line) {
    return ReadParameters(line.link, address, afe, set, line.progress, line.cancel);
  });
}

ParameterResult RunParameterWrite(const SessionSettings& session, uint8_t address, Afe afe, const ParameterSet& set,
                                  const JobHooks& hooks, ParameterReadBack* readBack) {
  return RunBoardJob<ParameterOutcome>(session, hooks, [&](const JobLine& line) {
    ParameterResult written = WriteParameters(line.link, address, afe, set, line.progress, line.cancel);
    // A cancel that came after the store ends here: the set is stored, and
    // nobody waits for the read-back any more.
    if (!written.Done() || !readBack || line.Cancelled()) return written;
    readBack->ran = true;
    if (readBack->progress) readBack->progress(0);
    readBack->result = ReadParameters(line.link, address, afe, readBack->set, readBack->progress, line.cancel);
    return written;
  });
}

std::string ReadOutcomeMessage(ParameterOutcome outcome, Language lang) {
  switch (outcome) {
    case ParameterOutcome::kDone: return {};
    case ParameterOutcome::kAfeMismatch: return std::string(Tr("param.afe_mismatch", lang));
    case ParameterOutcome::kNoAnswer: return std::string(Tr("param.no_answer", lang));
    case ParameterOutcome::kPortError: return std::string(Tr("param.read.port_error", lang));
    case ParameterOutcome::kPortBusy: return std::string(Tr("param.port_busy", lang));
    case ParameterOutcome::kCancelled: return std::string(Tr("job.cancelled_setting", lang));
    case ParameterOutcome::kFailed: return std::string(Tr("param.read.error", lang));
  }
  return {};
}

std::string WriteOutcomeMessage(ParameterOutcome outcome, Language lang) {
  switch (outcome) {
    case ParameterOutcome::kDone: return {};
    case ParameterOutcome::kAfeMismatch: return std::string(Tr("param.afe_mismatch", lang));
    case ParameterOutcome::kNoAnswer: return std::string(Tr("param.no_answer", lang));
    case ParameterOutcome::kPortError: return std::string(Tr("param.write.port_error", lang));
    case ParameterOutcome::kPortBusy: return std::string(Tr("param.write.port_busy", lang));
    case ParameterOutcome::kCancelled: return std::string(Tr("job.cancelled_setting", lang));
    case ParameterOutcome::kFailed: return std::string(Tr("param.write.error", lang));
  }
  return {};
}

std::string ReadOutcomeMessage(const ParameterResult& result, Language lang) {
  return WithFailure(ReadOutcomeMessage(result.outcome, lang), result, lang);
}

std::string WriteOutcomeMessage(const ParameterResult& result, Language lang) {
  return WithFailure(WriteOutcomeMessage(result.outcome, lang), result, lang);
}

}  // namespace mt
