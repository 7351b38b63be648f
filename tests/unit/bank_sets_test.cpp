// The bank's parameter logic without a line: which fields a diff marks,
// what set a pack is to hold after a push, and which pack a bank view
// points at.
#include <gtest/gtest.h>

#include "core/bank/bank_diff.h"
#include "core/bank/bank_push.h"
#include "core/bank/bank_row.h"
#include "core/bank/pack_own_fields.h"
#include "sim/parameter_module.h"

namespace mt {
namespace {

// Every test starts from the simulated board's default parameters for kAfeOz3717.
ParameterSet Base() { return sim::DefaultBoardParameters(kAfeOz3717); }

// Writes a raw value into the register of `key`: the whole word, or its high or low half for a
// split register. ASSERT_NE returns only from this helper, so after an unknown key the caller goes
// on with the failure recorded.
void SetField(ParameterSet& set, const char* key, uint16_t raw) {
  const RegisterField* f = FindFieldByKey(key);
  ASSERT_NE(f, nullptr) << key;
  if (f->half == RegisterHalf::kWord) *set.Word(f->reg) = raw;
  else *set.Half(f->reg, f->half == RegisterHalf::kHigh) = raw;
}

// The file keys of the diff rows that are (or are not) the pack's own fields, in row order.
std::vector<std::string> Keys(const BankDiff& diff, bool packOwn) {
  std::vector<std::string> keys;
  for (const auto& row : diff.rows) {
    if (row.packOwn == packOwn) keys.push_back(row.field->fileKey);
  }
  return keys;
}

TEST(BankDiff, MarksExactlyTheFieldsAndPacksThatDiffer) {
  const ParameterSet reference = Base();
  ParameterSet same = reference;
  ParameterSet word = reference;
  SetField(word, "CellOverVoltage", 3600);
  ParameterSet half = reference;
  SetField(half, "CellOVDelay", 9);  // the low half of a split register: its high half stays equal
  ParameterSet text = reference;
  text.SetText(TextRegister::kBarCode, "OTHER");
  text.SetText(TextRegister::kDeviceName, "LFP-16S-100A-B");
  // Packs 0, 1, 2 and 5 differ from the reference in nothing, one word, one half-register and two
  // text fields. row.differs has one entry per listed pack, in list order, so column 3 is pack 5.
  const BankDiff diff = DiffBank(reference, {{0, same}, {1, word}, {2, half}, {5, text}});
  EXPECT_EQ(Keys(diff, false), (std::vector<std::string>{"CellOverVoltage", "CellOVDelay"}));
  EXPECT_EQ(Keys(diff, true), (std::vector<std::string>{"DeviceName", "BarCode"}));
  for (const auto& row : diff.rows) {
    const std::string key = row.field->fileKey;
    // Pack 0 never differs, pack 1 only in CellOverVoltage, pack 2 only in CellOVDelay, and pack 5
    // in both pack-own rows, since it changed only the two texts.
    const std::vector<bool> expected = {false, key == "CellOverVoltage", key == "CellOVDelay", row.packOwn};
    EXPECT_EQ(row.differs, expected) << key;
  }
  // The flag adds the pack-own rows: 2 register differences plus 2 text differences give 4. Column
  // 3 (pack 5) has only its two texts, so it counts 0 without the flag.
  EXPECT_EQ(diff.Differences(false), 2);
  EXPECT_EQ(diff.Differences(true), 4);
  EXPECT_EQ(diff.DifferencesOf(3, false), 0);
  EXPECT_EQ(diff.DifferencesOf(3, true), 2);
  // With no difference the diff has no rows, unless the third argument asks for a row for every
  // field of the register map.
  EXPECT_EQ(DiffBank(reference, {{0, same}}).rows.size(), 0u);
  EXPECT_EQ(DiffBank(reference, {{0, same}}, true).rows.size(), RegisterMap().size());
}

TEST(BankDiff, ShowsFieldsInPageUnits) {
  ParameterSet set = Base();
  const auto texts = FieldTexts(set, kAfeOz3717, kLangEnglish);
  auto textOf = [&](const char* key) {
    const auto map = RegisterMap();
    // The field's offset from the start of RegisterMap() is its index in the texts that FieldTexts
    // returned.
    return texts[static_cast<size_t>(FindFieldByKey(key) - map.data())];
  };
  EXPECT_EQ(textOf("CellOverVoltage"), "3650 mV");
  EXPECT_EQ(textOf("CellOVDelay"), "5 s");
  EXPECT_EQ(textOf("BarCode"), "\"2303060001\"");
  EXPECT_EQ(textOf("ManufactureDate"), "2023-03-06");
}

struct TargetCase {
  const char* name;
  std::vector<std::string> only;
  std::vector<std::string> taken;  // fields where the target holds the reference's value
};

class BankTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(BankTarget, TakesTheChosenFieldsAndKeepsThePacksOwn) {
  const ParameterSet pack = Base();
  ParameterSet reference = pack;
  // The reference differs from the pack in two plain fields (CellOVDelay, Alarm_cell_ov) and three
  // pack-own fields (SerialNumber, CycleCount, BarCode). `taken` lists the fields the target takes
  // from the reference.
  SetField(reference, "CellOVDelay", 9);
  SetField(reference, "Alarm_cell_ov", 3500);
  SetField(reference, "SerialNumber", 4242);
  SetField(reference, "CycleCount", 999);
  reference.SetText(TextRegister::kBarCode, "REF-BARCODE");
  const ParameterSet target = TargetSet(reference, pack, GetParam().only);
  std::vector<std::string> taken;
  // DifferingFields gives the fields in register-map order, not in the order of `only`: choosing
  // BarCode before CellOVDelay still gives CellOVDelay first.
  for (const RegisterField* f : DifferingFields(pack, target)) taken.push_back(f->fileKey);
  EXPECT_EQ(taken, GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankTarget,
    testing::Values(TargetCase{"EverythingButThePacksOwn", {}, {"CellOVDelay", "Alarm_cell_ov"}},
                    TargetCase{"OnlyOneField", {"Alarm_cell_ov"}, {"Alarm_cell_ov"}},
                    TargetCase{"AnOwnFieldChosenByName", {"BarCode", "CellOVDelay"}, {"CellOVDelay", "BarCode"}},
                    TargetCase{"OwnFieldsOnlyWhenNamed", {"SerialNumber", "CycleCount"}, {"SerialNumber", "CycleCount"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BankTarget, UnknownKeysAreNamed) {
  // Keys must match exactly, letter case included: celLOVDelay is reported as unknown along with
  // NoSuchKey.
  EXPECT_EQ(UnknownFieldKeys({"CellOVDelay", "NoSuchKey", "BarCode", "celLOVDelay"}),
            (std::vector<std::string>{"NoSuchKey", "celLOVDelay"}));
}

// A bank of quiet packs, one of which is changed by each case.
BankReading Quiet(int address) {
  // Four cells within 10 mV of each other and two close temperature readings, so no pack stands
  // out until a case changes one.
  BankReading r;
  r.address = address;
  r.answered = true;
  PackStatus& s = r.status;
  s.cellCount = 4;
  s.cellVoltage = {3300, 3305, 3310, 3302};
  s.ntcCount = 2;
  s.ntcTemperature = {2981, 2985};
  s.rsoc = 70;
  s.fetStatus = 3;
  return r;
}

struct AttentionCase {
  const char* name;
  std::function<void(std::vector<BankReading>&)> change;
  int urgent;             // row index, -1 none
  const char* reasonHas;  // in the urgent row's reason
};

class BankAttention : public testing::TestWithParam<AttentionCase> {};

TEST_P(BankAttention, PointsAtThePackThatStandsOut) {
  std::vector<BankReading> readings = {Quiet(0), Quiet(1), Quiet(2), Quiet(3)};
  GetParam().change(readings);
  const auto rows = MakeBankRows(readings, kLangEnglish);
  // MostUrgentRow gives -1 when no row needs attention; the reason text is checked only when a row
  // is chosen.
  const int urgent = MostUrgentRow(rows);
  ASSERT_EQ(urgent, GetParam().urgent);
  if (urgent >= 0) {
    EXPECT_NE(rows[static_cast<size_t>(urgent)].attention.find(GetParam().reasonHas), std::string::npos)
        << rows[static_cast<size_t>(urgent)].attention;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankAttention,
    testing::Values(
        AttentionCase{"NothingStandsOut", [](auto&) {}, -1, ""},
        AttentionCase{"WeakCell", [](auto& r) { r[2].status.cellVoltage[1] = 3250; }, 2, "cell 2 at 3.250 V"},
        AttentionCase{"WarmerPack", [](auto& r) { r[1].status.ntcTemperature[0] = 3061; }, 1, "above the other packs"},
        AttentionCase{"SocFarFromTheOthers", [](auto& r) { r[3].status.rsoc = 52; }, 3, "SOC 52 %"},
        AttentionCase{"ProtectionBeatsASpread",
                      [](auto& r) {
                        // Pack 2 has a cell 50 mV below the lowest of the others while pack 0 has
                        // a protection flag; the protection decides the row.
                        r[2].status.cellVoltage[1] = 3250;
                        r[0].status.protectionStatus = 1;  // cell over-voltage
                      },
                      0, "protection active"},
        AttentionCase{"LargerSpreadWins",
                      [](auto& r) {
                        // Packs 1 and 3 both lower cell 1, but pack 3's 3200 mV lies further below
                        // the rest (3300 mV and up), so pack 3 is chosen.
                        r[1].status.cellVoltage[0] = 3250;
                        r[3].status.cellVoltage[0] = 3200;
                      },
                      3, "cell 1 at 3.200 V"},
        AttentionCase{"SilentPack",
                      [](auto& r) {
                        // A pack that does not answer is the urgent row, whatever its status still
                        // holds.
                        r[1].answered = false;
                        r[1].failure = {TransactionError::kNoReply, 0x03};
                      },
                      1, "does not answer"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BankRow, LowestAndHighestCellsWithTheirNumbers) {
  BankReading r = Quiet(4);
  const BankRow row = MakeBankRow(r, kLangEnglish);
  // Cells are numbered from 1: 3300 mV is cell 1 and 3310 mV is cell 3, which gives a spread of
  // 3310 - 3300 = 10 mV. hottest is the larger of the two NTC readings, and fetStatus 3 reads as
  // both FETs on.
  EXPECT_EQ(row.lowestCell, 1);
  EXPECT_EQ(row.lowestMv, 3300);
  EXPECT_EQ(row.highestCell, 3);
  EXPECT_EQ(row.highestMv, 3310);
  EXPECT_EQ(row.spreadMv, 10);
  EXPECT_EQ(row.hottest, 2985);
  EXPECT_EQ(FetStateText(r.status, kLangEnglish), "CHG on DSG on");
}

}  // namespace
}  // namespace mt
