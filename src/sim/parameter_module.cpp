#include "sim/parameter_module.h"

#include <memory>

#include "core/comm/byte_order.h"
#include "core/comm/frame.h"
#include "core/parameters/parameter_page.h"
#include "sim/sim_modules.h"

namespace mt::sim {
namespace {

bool IsTextRegister(uint8_t reg) { return TextRegisterAt(reg).has_value(); }

std::vector<uint8_t> Word(uint16_t value) { return {HighByte(value), LowByte(value)}; }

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

// A 16S 100 Ah LiFePO4 pack as a factory would set it up (page units: mV,
// mA, °C, %). Every alarm comes before its protection: a high alarm below
// the protection, a low alarm above it, each released on the safe side.
constexpr std::pair<const char*, const char*> kLfp16s100Ah[] = {
    // Cells and the pack: 3.65 V and 2.50 V a cell.
    {"CellOverVoltage", "3650"}, {"CellOVRelease", "3450"}, {"CellUnderVoltage", "2500"}, {"CellUVRelease", "2900"},
    {"HardCellOverVoltage", "3750"}, {"HardCellUnderVoltage", "2200"},
    {"PackOverVoltage", "58400"}, {"PackOVRelease", "55200"}, {"PackUnderVoltage", "40000"}, {"PackUVRelease", "46400"},
    {"Alarm_cell_ov", "3550"}, {"Alarm_cell_ov_r", "3450"}, {"Alarm_cell_uv", "2800"}, {"Alarm_cell_Uv_r", "2900"},
    {"Alarm_PACK_OV", "56800"}, {"Alarm_PACKOV_R", "55200"}, {"Alarm_PACKUV", "44800"}, {"Alarm_PACKUV_R", "46400"},
    // Currents: 0.5 C charge, 1 C discharge.
    {"OverChargeCurrent", "60000"}, {"OverDisCurrent", "120000"},
    {"Alarm_CHGOC", "55000"}, {"Alarm_CHGOC_R", "50000"}, {"Alarm_DSGOC", "110000"}, {"Alarm_DSGOC_R", "100000"},
    // Temperatures: no charge below 0 °C, no discharge below -20 °C.
    {"ChgOverTemp", "55"}, {"ChgOTRelease", "50"}, {"ChgLowTemp", "0"}, {"ChgUTRelease", "5"},
    {"DisOverTemp", "60"}, {"DsgOTRelease", "55"}, {"DisLowTemp", "-20"}, {"DsgUTRelease", "-10"},
    {"Alarm_CHGOT", "50"}, {"Alarm_CHGOT_R", "45"}, {"Alarm_CHGUT", "3"}, {"Alarm_CHGUT_R", "6"},
    {"Alarm_DSGOT", "55"}, {"Alarm_DSGOT_R", "50"}, {"Alarm_DSGUT", "-15"}, {"Alarm_DSGUT_R", "-10"},
    {"AIROT", "60"}, {"Airot_r", "55"}, {"AIRuT", "-20"}, {"Airut_r", "-10"},
    {"Alarm_AIROT", "55"}, {"Alarm_AIROT_R", "50"}, {"Alarm_AIRUT", "-15"}, {"Alarm_AIRUT_r", "-10"},
    {"PCBOT", "80"}, {"PCBot_r", "70"}, {"Alarm_PCB_OT", "75"}, {"Alarm_PCB_OT_r", "70"},
    // Cell difference and state of charge.
    {"Alarm_DIFF_uv", "250"}, {"Alarm_DIFF_r", "200"}, {"Alarm_SOC", "10"}, {"Alarm_SOC_r", "15"},
    // Balancing, the capacity curve and the charge end.
    {"BalanceStartVoltage", "3400"}, {"VoltageCap80", "3340"}, {"VoltageCap60", "3300"}, {"VoltageCap40", "3270"},
    {"VoltageCap20", "3220"}, {"FullChargeVol", "3550"}, {"ChargeEndVol", "2800"},
};

// The last item of a list (the highest threshold).
int TopItem(const ParameterPage& page, PageList list) { return static_cast<int>(page.Items(list).size()) - 1; }

}  // namespace

ParameterSet DefaultBoardParameters(Afe afe) {
  // The pack the live values show: 16 LFP cells, 100 Ah, as a factory would
  // configure it (LFP thresholds and an identity over the page's defaults).
  ParameterPage page(afe == kAfeTi ? kAfeTi : kAfeOz3717);
  page.SetText(kYearKey, "2023");
  page.SetText(kMonthKey, "3");
  page.SetText(kDayKey, "6");
  page.SetText("DesignCapacity", "100000");
  page.SetText("CycleCapacity", "95000");
  page.SetText("SerialNumber", "1001");
  page.SetText("CycleCount", "12");
  page.SetText("ManufacturerName", "MORVANE");
  page.SetText("DeviceName", "LFP-16S-100A");
  page.SetText("BarCode", "2303060001");
  for (const auto& [key, value] : kLfp16s100Ah) page.SetText(key, value);
  // A 0.5 mΩ shunt, as a 100 A pack carries; the front end's own limits above
  // the board's: second-level discharge over-current at 150 A after 1 s, a
  // short circuit at 280 A after 250 µs (the TI front end reaches 100 A and
  // 200 A across this shunt at most: its highest items).
  page.SetText("SenseResistor", "0.5");
  if (!page.SelectText(PageList::kDsgOc2, "150")) page.Select(PageList::kDsgOc2, TopItem(page, PageList::kDsgOc2));
  if (!page.SelectText(PageList::kShortCircuit, "280"))
    page.Select(PageList::kShortCircuit, TopItem(page, PageList::kShortCircuit));
  (void)page.SelectText(PageList::kOc2Delay, "1000");
  (void)page.SelectText(PageList::kScDelay, "250");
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
      set.StoreWireValue(reg, ReadBe16(data.data()));
    } else if (const auto text = TextRegisterAt(reg)) {
      for (size_t i = 0; i < data.size() && i < kTextSlots; ++i) set.SetTextSlot(*text, i, data[i]);
    } else if (reg == kRegReserved) {
      for (size_t j = 0; j + 1 < data.size() && j / 2 < kReservedSlots; j += 2) {
        set.reserved[j / 2] = ReadBe16(&data[j]);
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
  for (const auto& [which, reg] : kTextRegisters) {
    const std::string text = set.Text(which);
    std::vector<uint8_t> counted = {static_cast<uint8_t>(text.size())};
    counted.insert(counted.end(), text.begin(), text.end());
    board.working[reg] = board.stored[reg] = counted;
  }
  std::vector<uint8_t> reserved;
  for (uint32_t v : set.reserved) AppendBe16(reserved, LowWord(v));
  board.working[kRegReserved] = board.stored[kRegReserved] = reserved;
}

void InstallParameterModule(SimBus& bus) {
  const int afe = bus.Options().parameters.afe;
  const ParameterSet defaults = DefaultBoardParameters(afe == AfeIndex(kAfeTi) ? kAfeTi : kAfeOz3717);
  for (auto& board : bus.Boards()) LoadBoardParameters(board, defaults);
  bus.AddModule(std::make_unique<ParameterRegisters>(afe));
}

}  // namespace mt::sim
