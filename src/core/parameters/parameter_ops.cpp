#include "core/parameters/parameter_ops.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/comm/delay.h"
#include "core/comm/port_busy.h"
#include "core/comm/serial_port.h"
#include "core/comm/transactions.h"
#include "core/text/catalogue.h"

namespace mt {
namespace {

constexpr int kPauseMs = 20;
constexpr int kPauseAfterStoreMs = 500;
constexpr TextRegister kTexts[] = {TextRegister::kManufacturer, TextRegister::kDeviceName, TextRegister::kBarCode};

void Report(const ProgressFn& progress, int position) {
  if (progress) progress(position);
}

// Something failed after the board entered its setting mode: leave it without
// storing while the board can still be reached.
ParameterOutcome AbandonSettingMode(SerialLink& port, uint8_t address) {
  (void)LeaveSettingMode(port, address, false);
  return ParameterOutcome::kFailed;
}

std::vector<uint8_t> CountedText(const ParameterSet& set, TextRegister which) {
  const size_t n = std::min<size_t>(set.TextSlot(which, 0), kTextMaxLength);
  std::vector<uint8_t> counted = {static_cast<uint8_t>(n)};
  for (size_t i = 1; i <= n; ++i) counted.push_back(static_cast<uint8_t>(set.TextSlot(which, i) & 0xFF));
  return counted;
}

}  // namespace

bool CheckFrontEnd(SerialLink& port, uint8_t address, int afe) {
  uint16_t value = 0;
  if (ReadWord(port, address, kRegChipType, value)) return value == afe;
  if (afe == kAfeTi) return true;
  return ReadWord(port, address, kRegChipType, value) && value == afe;
}

ParameterOutcome ReadParameters(SerialLink& port, uint8_t address, int afe, ParameterSet& set,
                                const ProgressFn& progress) {
  set = ParameterSet{};
  if (!CheckFrontEnd(port, address, afe)) return ParameterOutcome::kAfeMismatch;
  if (!EnterSettingMode(port, address)) return ParameterOutcome::kFailed;
  Report(progress, 1);

  uint16_t value = 0;
  for (int reg = kRegParamFirst; reg <= kRegParamLast; ++reg) {
    if (!ReadWord(port, address, static_cast<uint8_t>(reg), value)) return AbandonSettingMode(port, address);
    set.StoreWireValue(static_cast<uint8_t>(reg), value);
    Delay(kPauseMs);
    Report(progress, reg - kRegParamFirst + 2);
  }
  Report(progress, 50);
  for (int reg = kRegExtraFirst; reg <= kRegExtraLast; ++reg) {
    if (!ReadWord(port, address, static_cast<uint8_t>(reg), value)) return AbandonSettingMode(port, address);
    set.StoreWireValue(static_cast<uint8_t>(reg), value);
    Delay(kPauseMs);
    if (reg != kRegExtraLast) Report(progress, reg - kRegExtraFirst + 51);
  }

  std::vector<uint8_t> out;
  for (int k = 0; k < 3; ++k) {
    if (!ReadBlock(port, address, static_cast<uint8_t>(kRegManufacturer + k), out)) {
      return AbandonSettingMode(port, address);
    }
    // out[0] is the reply's data length m; the data's first byte is the text's count.
    const size_t m = std::min<size_t>(out[0], out.size() - 1);
    for (size_t i = 0; i < m && i < kTextSlots; ++i) set.SetTextSlot(kTexts[k], i, out[i + 1]);
    Delay(kPauseMs);
    Report(progress, 89 + k);
  }
  if (!ReadBlock(port, address, kRegReserved, out)) return AbandonSettingMode(port, address);
  const size_t m = std::min<size_t>(out[0], out.size() - 1);
  for (size_t j = 0; j < m / 2 && j < kReservedSlots; ++j) {
    set.reserved[j] = static_cast<uint32_t>(out[1 + 2 * j] << 8 | out[2 + 2 * j]);
  }
  Report(progress, 92);

  Delay(kPauseMs);
  if (!LeaveSettingMode(port, address, false)) return AbandonSettingMode(port, address);
  Report(progress, kReadLastPosition);
  return ParameterOutcome::kDone;
}

ParameterOutcome WriteParameters(SerialLink& port, uint8_t address, int afe, const ParameterSet& set,
                                 const ProgressFn& progress) {
  if (!CheckFrontEnd(port, address, afe)) return ParameterOutcome::kAfeMismatch;
  if (!EnterSettingMode(port, address)) return ParameterOutcome::kFailed;
  Delay(kPauseMs);
  Report(progress, 1);

  for (int reg = kRegParamFirst; reg <= kRegParamLast; ++reg) {
    if (!WriteWord(port, address, static_cast<uint8_t>(reg), set.WireValue(static_cast<uint8_t>(reg)))) {
      return AbandonSettingMode(port, address);
    }
    Delay(kPauseMs);
    Report(progress, reg - kRegParamFirst + 2);
  }
  for (int reg = kRegExtraFirst; reg <= kRegExtraLast; ++reg) {
    if (!WriteWord(port, address, static_cast<uint8_t>(reg), set.WireValue(static_cast<uint8_t>(reg)))) {
      return AbandonSettingMode(port, address);
    }
    Delay(kPauseMs);
    Report(progress, reg - kRegExtraFirst + 50);
  }
  for (int k = 0; k < 3; ++k) {
    const auto counted = CountedText(set, kTexts[k]);
    if (!WriteBlock(port, address, static_cast<uint8_t>(kRegManufacturer + k), counted)) {
      return AbandonSettingMode(port, address);
    }
    Delay(kPauseMs);
    Report(progress, 89 + k);
  }
  if (!LeaveSettingMode(port, address, true)) return AbandonSettingMode(port, address);
  Delay(kPauseAfterStoreMs);
  Report(progress, kWriteProgressRange);
  return ParameterOutcome::kDone;
}

namespace {

template <typename Operation>
ParameterOutcome RunJob(const LinkSettings& link, Operation operation) {
  PortBusyRelease release;
  SerialPort port;
  if (!port.Open(link.portName, link.baudRate, link.StopBitsCode())) return ParameterOutcome::kPortError;
  const ParameterOutcome outcome = operation(port);
  port.Close();
  return outcome;
}

}  // namespace

ParameterOutcome RunParameterRead(const LinkSettings& link, uint8_t address, int afe, ParameterSet& set,
                                  const ProgressFn& progress) {
  return RunJob(link, [&](SerialLink& port) { return ReadParameters(port, address, afe, set, progress); });
}

ParameterOutcome RunParameterWrite(const LinkSettings& link, uint8_t address, int afe, const ParameterSet& set,
                                   const ProgressFn& progress) {
  return RunJob(link, [&](SerialLink& port) { return WriteParameters(port, address, afe, set, progress); });
}

std::string ReadOutcomeMessage(ParameterOutcome outcome, int lang) {
  switch (outcome) {
    case ParameterOutcome::kDone: return {};
    case ParameterOutcome::kAfeMismatch: return std::string(Tr("param.afe_mismatch", lang));
    case ParameterOutcome::kPortError: return std::string(Tr("param.read.port_error", lang));
    case ParameterOutcome::kFailed: return std::string(Tr("param.read.error", lang));
  }
  return {};
}

std::string WriteOutcomeMessage(ParameterOutcome outcome, int lang) {
  switch (outcome) {
    case ParameterOutcome::kDone: return {};
    case ParameterOutcome::kAfeMismatch: return std::string(Tr("param.afe_mismatch", lang));
    case ParameterOutcome::kPortError: return std::string(Tr("param.write.port_error", lang));
    case ParameterOutcome::kFailed: return std::string(Tr("param.write.error", lang));
  }
  return {};
}

}  // namespace mt
