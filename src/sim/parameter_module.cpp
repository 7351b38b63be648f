#include "sim/parameter_module.h"

#include <memory>

#include "core/comm/frame.h"
#include "core/parameters/parameter_page.h"
#include "sim/sim_modules.h"

namespace mt::sim {
namespace {

bool IsTextRegister(uint8_t reg) { return reg >= kRegManufacturer && reg <= kRegBarCode; }

std::vector<uint8_t> Word(uint16_t value) {
  return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

TextRegister TextOf(uint8_t reg) {
  return reg == kRegManufacturer ? TextRegister::kManufacturer
                                 : (reg == kRegDeviceName ? TextRegister::kDeviceName : TextRegister::kBarCode);
}

// Register 0x00 reads the front-end chip type; the parameter registers take
// writes only in the setting mode and only in their own shape: two bytes for
// a word, a counted text of at most 31 characters for a text. 0xAA is read only.
class ParameterRegisters : public RegisterModule {
 public:
  explicit ParameterRegisters(int afe) : afe_(afe) {}

  bool OnRead(SimBus&, BoardState&, uint8_t reg, RegisterReply& r) override {
    if (reg != kRegChipType) return false;
    if (afe_ < 0) r.silent = true;
    else r.data = Word(static_cast<uint16_t>(afe_));
    return true;
  }

  bool OnWrite(SimBus&, BoardState& b, uint8_t reg, std::span<const uint8_t> data, RegisterReply& r) override {
    const bool word = IsParameterWordRegister(reg);
    if (!word && !IsTextRegister(reg) && reg != kRegReserved) return false;
    bool accepted = b.settingMode;
    if (reg == kRegReserved) accepted = false;
    if (word && data.size() != 2) accepted = false;
    if (IsTextRegister(reg) && (data.empty() || data[0] > kTextMaxLength || data.size() != data[0] + 1u)) {
      accepted = false;
    }
    if (!accepted) {
      r.status = kStatusErrorBit;
      return true;
    }
    b.working[reg].assign(data.begin(), data.end());
    return true;
  }

 private:
  int afe_;
};

// LFP thresholds for 16 cells in series (page units: mV).
constexpr std::pair<const char*, const char*> kLfp16sVoltages[] = {
    {"CellOverVoltage", "3650"},     {"CellOVRelease", "3450"},     {"CellUnderVoltage", "2500"},
    {"CellUVRelease", "2900"},       {"HardCellOverVoltage", "3750"}, {"HardCellUnderVoltage", "2200"},
    {"PackOverVoltage", "58400"},    {"PackOVRelease", "55200"},    {"PackUnderVoltage", "40000"},
    {"PackUVRelease", "46400"},      {"BalanceStartVoltage", "3400"}, {"VoltageCap80", "3340"},
    {"VoltageCap60", "3300"},        {"VoltageCap40", "3270"},      {"VoltageCap20", "3220"},
    {"Alarm_cell_ov", "3550"},       {"Alarm_cell_ov_r", "3450"},   {"FullChargeVol", "3550"},
    {"ChargeEndVol", "2800"},
};

}  // namespace

ParameterSet DefaultBoardParameters(Afe afe) {
  // The pack the live values show: 16 LFP cells, 100 Ah, as a factory would
  // configure it (the page's defaults, LFP voltages and an identity).
  ParameterPage page(afe == kAfeTi ? kAfeTi : kAfeOz3717);
  page.SetText(kYearKey, "2023");
  page.SetText(kMonthKey, "3");
  page.SetText(kDayKey, "6");
  page.SetText("DesignCapacity", "100000");
  page.SetText("CycleCapacity", "95000");
  page.SetText("SerialNumber", "1001");
  page.SetText("CycleCount", "12");
  page.SetText("ManufacturerName", "ABCDEF");
  page.SetText("DeviceName", "LFP-16S-100A");
  page.SetText("BarCode", "2303060001");
  for (const auto& [key, value] : kLfp16sVoltages) page.SetText(key, value);
  page.SelectText(PageList::kCellCount, std::to_string(kDemoCells));
  page.SetChecked("BAL_EN", true);
  page.SetChecked("CHG_EN", true);
  ParameterSet set;
  (void)page.CollectParameters(set, Language::kEnglish);
  set.reserved = {0x0203, 0x0001, 0x0F00, 0x0000};
  return set;
}

ParameterSet BoardParameters(const BoardState& board, bool stored) {
  const auto& regs = stored ? board.stored : board.working;
  ParameterSet set;
  for (const auto& [reg, data] : regs) {
    if (IsParameterWordRegister(reg) && data.size() >= 2) {
      set.StoreWireValue(reg, static_cast<uint16_t>(data[0] << 8 | data[1]));
    } else if (IsTextRegister(reg)) {
      for (size_t i = 0; i < data.size() && i < kTextSlots; ++i) set.SetTextSlot(TextOf(reg), i, data[i]);
    } else if (reg == kRegReserved) {
      for (size_t j = 0; j + 1 < data.size() && j / 2 < kReservedSlots; j += 2) {
        set.reserved[j / 2] = static_cast<uint32_t>(data[j] << 8 | data[j + 1]);
      }
    }
  }
  return set;
}

void LoadBoardParameters(BoardState& board, const ParameterSet& set) {
  for (int reg = kRegParamFirst; reg <= kRegExtraLast; ++reg) {
    const auto r = static_cast<uint8_t>(reg);
    if (!IsParameterWordRegister(r)) continue;
    board.working[r] = board.stored[r] = Word(set.WireValue(r));
  }
  for (uint8_t reg = kRegManufacturer; reg <= kRegBarCode; ++reg) {
    const std::string text = set.Text(TextOf(reg));
    std::vector<uint8_t> counted = {static_cast<uint8_t>(text.size())};
    counted.insert(counted.end(), text.begin(), text.end());
    board.working[reg] = board.stored[reg] = counted;
  }
  std::vector<uint8_t> reserved;
  for (uint32_t v : set.reserved) {
    reserved.push_back(static_cast<uint8_t>(v >> 8));
    reserved.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  board.working[kRegReserved] = board.stored[kRegReserved] = reserved;
}

void InstallParameterModule(SimBus& bus) {
  const int afe = bus.Options().afe;
  const ParameterSet defaults = DefaultBoardParameters(afe == AfeIndex(kAfeTi) ? kAfeTi : kAfeOz3717);
  for (auto& board : bus.Boards()) LoadBoardParameters(board, defaults);
  bus.AddModule(std::make_unique<ParameterRegisters>(afe));
}

}  // namespace mt::sim
