// Fuzzes the exchanges that read a reply of their own framing off the line:
// the old all-packs query, the parallel-mode query, the register test
// panel's Modbus request and the boot loaders' replies. The input is what
// the line delivers, in pieces whose sizes come from the input; after it the
// line delivers zeros, so every read completes at once (the short-reply
// paths wait for their deadlines and are covered by the unit tests).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/comm/serial_link.h"
#include "core/comm/transactions.h"
#include "core/firmware/boot_packets.h"
#include "core/maintenance/modbus_test.h"
#include "core/monitoring/pack_status.h"

namespace {

class FuzzLine : public mt::SerialLink {
 public:
  FuzzLine(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Write(const uint8_t*, size_t) override { return true; }
  size_t ReadFor(uint8_t* buffer, size_t max, int) override {
    if (max == 0) return 0;
    size_t n = max;
    if (at_ < size_) {
      // The piece size is taken from the byte about to be delivered.
      n = std::min({max, size_ - at_, static_cast<size_t>(1 + data_[at_] % 64)});
      std::copy_n(data_ + at_, n, buffer);
      at_ += n;
    } else {
      std::fill_n(buffer, n, uint8_t{0});
    }
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t which = data[0];
  FuzzLine line(data + 1, size - 1);
  switch (which % 4) {
    case 0: {
      std::vector<uint8_t> reply;
      if (mt::LegacyAllRead(line, reply)) {
        if (reply.size() > mt::kLegacyMaxPayload + 9) __builtin_trap();
        mt::LegacyPackList list;
        mt::DecodeLegacyReply(reply, list);
        if (list.count < 0 || list.count > static_cast<int>(mt::kMaxLegacyEntries)) __builtin_trap();
      }
      break;
    }
    case 1: {
      std::vector<uint8_t> out;
      const uint16_t end = static_cast<uint16_t>(which >> 2);
      if (mt::ParallelRead(line, 1, 0x44, 0, end, out)) {
        if (out.size() < 7 || out.size() > 7 + mt::kParallelMaxData + 2) __builtin_trap();
        mt::ParallelSummary summary;
        mt::StoreParallelWords(out, (out.size() - 7) / 2, summary.header, 0);
      }
      break;
    }
    case 2: {
      const mt::ModbusRequest request = mt::BuildModbusRequest({which, 3, 0, 10});
      const mt::ModbusExchange x = mt::RunModbusTest(line, request);
      if (x.reply.size() > 4 + mt::kModbusMaxByteCount + 1) __builtin_trap();
      break;
    }
    case 3: {
      const std::span<const uint8_t> reply(data + 1, size - 1);
      (void)mt::BootReplyError(reply.first(std::min(reply.size(), mt::kSumReplySize)), mt::kSumReplySize);
      (void)mt::BootReplyError(reply.first(std::min(reply.size(), mt::kCrcReplySize)), mt::kCrcReplySize);
      break;
    }
  }
  return 0;
}
