// Fuzzes everything that reads bytes the board sent: the reply checks, the
// status register decoders, the all-packs decoders, and what the pack page
// and the live log make of the resulting record.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

#include "core/comm/frame.h"
#include "core/monitoring/live_log.h"
#include "core/monitoring/pack_display.h"
#include "core/monitoring/pack_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)mt::ReplyAccepted(bytes);

  mt::PackStatus status;
  // The same bytes as each status register's data, in turn.
  mt::DecodeBasicInfo(bytes, status);
  mt::DecodeCellVoltages(bytes, status);
  mt::DecodeHardwareVersion(bytes, status);
  mt::DecodeClock(bytes, status);
  if (status.cellCount > mt::kMaxCells || status.ntcCount > mt::kMaxProbes ||
      status.hardwareVersionLength > mt::kMaxHardwareText || status.clockLength > mt::kClockBytes) {
    __builtin_trap();
  }
  const mt::PackDisplay display = mt::BuildPackDisplay(status, true, size % 3);
  (void)display;
  std::tm now{};
  (void)mt::LogDataLine(status, now);
  (void)mt::LogHeaderLine(status);

  mt::LegacyPackList legacy;
  mt::DecodeLegacyReply(bytes, legacy);
  if (legacy.count < 0 || legacy.count > static_cast<int>(mt::kMaxLegacyEntries)) __builtin_trap();

  mt::ParallelSummary summary;
  const size_t first = size ? data[0] : 0;
  mt::StoreParallelWords(bytes, first, summary.header, first % 40);
  mt::StoreParallelWords(bytes, first, summary.packs[first % mt::kParallelPacks], first % 40);
  return 0;
}
