// Register 0x02 and the boot loader behind it: writing 0x4D71 makes the
// running firmware jump to the boot loader of the configured chip family,
// which then takes the line (its packets start with 0xBB) at the boot
// loader's speed until the download ends.
#include <memory>

#include "core/comm/byte_order.h"
#include "core/comm/frame.h"
#include "core/comm/transactions.h"
#include "sim/boot_loader.h"
#include "sim/sim_bus.h"
#include "sim/sim_modules.h"

namespace mt::sim {
namespace {

class EnterBootRegister : public RegisterModule {
 public:
  explicit EnterBootRegister(std::shared_ptr<BootLoader> loader) : loader_(std::move(loader)) {}
  bool OnWrite(SimBus& bus, BoardState&, uint8_t reg, std::span<const uint8_t> data, RegisterReply& r) override {
    if (reg != kRegEnterBootLoader) return false;
    if (data.size() == 2 && ReadBe16(data.data()) == kEnterBootLoaderValue) {
      loader_->Enter(bus.Options());
    } else {
      r.status = kStatusErrorBit;
    }
    return true;
  }

 private:
  std::shared_ptr<BootLoader> loader_;
};

class BootLoaderFrames : public FrameHandler {
 public:
  explicit BootLoaderFrames(std::shared_ptr<BootLoader> loader) : loader_(std::move(loader)) {}
  int Match(std::span<const uint8_t> pending) override { return loader_->Match(pending); }
  std::optional<std::vector<uint8_t>> Handle(SimBus& bus, std::span<const uint8_t> frame) override {
    if (loader_->Active()) bus.SetPacingBaud(bus.Options().firmware.bootBaud);  // the line runs at the boot loader's speed
    auto reply = loader_->Handle(frame);
    if (reply && bus.TakeSilence(kFaultOtherFramings)) reply.reset();
    if (!loader_->Active()) bus.SetPacingBaud(bus.Options().baud);  // the new firmware runs
    return reply;
  }
  // The status query after a block must be answered within 50 ms of leaving
  // the tool's port; at 9600 baud the 38-byte query alone takes 40 ms on the
  // wire. The tool's deadline on the pty starts at the arrival, so the
  // answer does too (a real boot loader's answer is due 50 ms after the
  // query's last byte).
  bool AnswerAfterRequestWire() const override { return false; }

 private:
  std::shared_ptr<BootLoader> loader_;
};

}  // namespace

void InstallFirmwareModule(SimBus& bus) {
  auto loader = std::make_shared<BootLoader>(bus.Options());
  bus.AddModule(std::make_unique<EnterBootRegister>(loader));
  bus.AddFrameHandler(std::make_unique<BootLoaderFrames>(loader), /*front=*/true);
}

}  // namespace mt::sim
