// The bank against the simulated bus on a pty: the scan, a polling round,
// the diff, the push with its faults, and bmsctl's --addresses forms.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <sstream>
#include <string>
#include <utility>

#include "core/bank/bank_diff.h"
#include "core/bank/bank_push.h"
#include "core/bank/bank_round.h"
#include "core/bank/bank_row.h"
#include "core/bank/bank_scan.h"
#include "core/bank/pack_own_fields.h"
#include "core/comm/board_job.h"
#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_ops.h"
#include "sim/bank_quirks.h"
#include "sim/parameter_module.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// Snapshot of one board under the bus lock.
sim::BoardState BoardAt(sim::Simulator& board, int address) {
  // The copy is taken under the bus lock, so the answering thread cannot change the board while it
  // is copied.
  std::lock_guard lock(board.Bus().Mutex());
  return *board.Bus().Board(static_cast<uint8_t>(address));
}

void SetSilent(sim::Simulator& board, int address, bool silent) {
  std::lock_guard lock(board.Bus().Mutex());
  // From the next request on, this board hears and answers nothing, while the bus keeps running.
  board.Bus().Board(static_cast<uint8_t>(address))->silent = silent;
}

struct ScanCase {
  const char* name;
  int packs;
  std::vector<int> silent;
  std::vector<int> asked;  // empty: 0..15
  // Found addresses are compared in the order the scan reports them, which follows the order
  // asked: asking {5, 1, 9} on six packs finds {5, 1}.
  std::vector<int> found;
};

class BankScanOnABus : public testing::TestWithParam<ScanCase> {};

TEST_P(BankScanOnABus, FindsExactlyTheAnsweringPacks) {
  const ScanCase& c = GetParam();
  auto board = test::StartBoard(sim::BankOptions(c.packs, c.silent));
  // An empty list in a case asks every bank address.
  const std::vector<int> asked = c.asked.empty() ? AllBankAddresses() : c.asked;
  std::vector<int> found;
  std::vector<int> progress;
  // The progress callback fires once for each address asked, answering or not, so its count must
  // equal the number asked.
  const BankResult r = RunBankScan(SessionFor(BoardJobKind::kPolling, test::LinkTo(*board)), asked, found,
                                   {nullptr, [&](int n) { progress.push_back(n); }, {}});
  ASSERT_TRUE(r.Done());
  EXPECT_EQ(found, c.found);
  EXPECT_EQ(progress.size(), asked.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, BankScanOnABus,
                         testing::Values(ScanCase{"FourPacksOnSixteenAddresses", 4, {}, {}, {0, 1, 2, 3}},
                                         ScanCase{"ASilentPackIsLeftOut", 4, {2}, {0, 1, 2, 3, 4}, {0, 1, 3}},
                                         ScanCase{"OnlyTheAddressesAsked", 6, {}, {5, 1, 9}, {5, 1}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BankRound, EachRowHoldsItsBoardsValuesAndASilentPackIsNamed) {
  // Pack 2 is silent; packs 0, 1 and 3 answer.
  auto board = test::StartBoard(sim::BankOptions(4, {2}));
  {
    std::lock_guard lock(board->Bus().Mutex());
    // The live values are frozen and protection and alarm cleared before the round, so the later
    // snapshot of each board has fixed values to match what the round read.
    for (auto& b : board->Bus().Boards()) {
      b.pack.frozen = true;
      b.pack.protection = 0;
      b.pack.alarm = 0;
    }
  }
  std::vector<BankReading> readings;
  std::vector<int> seen;
  const BankResult r = RunBankRound(SessionFor(BoardJobKind::kPolling, test::LinkTo(*board)), std::vector<int>{0, 1, 2, 3},
                                    readings, {}, [&](const BankReading& reading) { seen.push_back(reading.address); });
  ASSERT_TRUE(r.Done());
  ASSERT_EQ(readings.size(), 4u);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
  for (const BankReading& reading : readings) {
    SCOPED_TRACE(reading.address);
    if (reading.address == 2) {
      // The silent pack is still reported: the register left unanswered is the basic-info read,
      // and the error is no reply.
      EXPECT_FALSE(reading.answered);
      EXPECT_EQ(reading.failure.reg, kRegBasicInfo);
      EXPECT_EQ(reading.failure.error, TransactionError::kNoReply);
      continue;
    }
    ASSERT_TRUE(reading.answered);
    // Taken after the round, this snapshot is compared field by field with the status the round
    // decoded.
    const sim::LivePack pack = BoardAt(*board, reading.address).pack;
    const PackStatus& s = reading.status;
    EXPECT_EQ(s.totalVoltage, pack.TotalVoltage());
    EXPECT_EQ(SignedCurrent(s.current), pack.current);
    EXPECT_EQ(s.rsoc, pack.rsoc);
    EXPECT_EQ(s.remainingCapacity, pack.remaining);
    EXPECT_EQ(s.cycleCount, pack.cycles);
    EXPECT_EQ(s.fetStatus, pack.fet);
    ASSERT_EQ(s.cellCount, pack.cellCount);
    for (int i = 0; i < pack.cellCount; ++i) EXPECT_EQ(s.cellVoltage[static_cast<size_t>(i)], pack.cells[static_cast<size_t>(i)]);
    EXPECT_EQ(HardwareText(s), pack.hardware);
  }
  // The weak cell stands out, named by its number.
  const auto rows = MakeBankRows(readings, kLangEnglish);
  EXPECT_EQ(rows[1].lowestCell, sim::kWeakCell + 1);
  EXPECT_GE(rows[1].spreadMv, kAttentionSpreadMv);
  EXPECT_NE(rows[1].attention.find("cell " + std::to_string(sim::kWeakCell + 1) + " at"), std::string::npos)
      << rows[1].attention;
  EXPECT_EQ(rows[MostUrgentRow(rows)].address, 2);  // a silent pack before a spread
}

// The sets of every pack as read through the parameter job.
std::vector<BankPackSet> ReadSets(sim::Simulator& board, const std::vector<int>& addresses) {
  // Each pack is read in its own parameter-read session for the OZ3717 front end; a failed read
  // becomes a test failure, and its set is still appended so that index p stays pack p.
  std::vector<BankPackSet> sets;
  for (int a : addresses) {
    BankPackSet p{a, {}};
    EXPECT_TRUE(RunParameterRead(SessionFor(BoardJobKind::kParameterRead, test::LinkTo(board)), static_cast<uint8_t>(a),
                                 kAfeOz3717, p.set)
                    .Done());
    sets.push_back(p);
  }
  return sets;
}

TEST(BankDiffOnABus, MarksExactlyTheFieldsThatDiffer) {
  auto board = test::StartBoard(sim::BankOptions(4));
  const auto sets = ReadSets(*board, {0, 1, 2, 3});
  // Pack 0's set is the reference. Own fields (serial number, bar code) must therefore differ on
  // every pack but 0, and shared fields only on the one pack the bank quirks change.
  const BankDiff diff = DiffBank(sets[0].set, sets);
  const int differing = sim::DifferingSetPack(4);
  std::vector<std::string> shared, own;
  for (const auto& row : diff.rows) {
    (row.packOwn ? own : shared).push_back(row.field->fileKey);
    for (size_t p = 0; p < sets.size(); ++p) {
      const bool expected = row.packOwn ? p != 0 : static_cast<int>(p) == differing;
      EXPECT_EQ(row.differs[p], expected) << row.field->fileKey << " pack " << p;
    }
  }
  std::vector<std::string> changed;
  // The shared rows must be exactly the fields changed on that pack, in any order; the own rows
  // are compared unsorted, so their order is checked too.
  for (const auto& c : sim::kDifferingSetChanges) changed.push_back(c.fileKey);
  std::vector<std::string> sortedShared = shared;
  std::sort(sortedShared.begin(), sortedShared.end());
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(sortedShared, changed);
  EXPECT_EQ(own, (std::vector<std::string>{"SerialNumber", "BarCode"}));
}

// A reference made from pack 0's set with a few fields changed, the pack's
// own fields among them.
ParameterSet Reference(sim::Simulator& board) {
  // SerialNumber and BarCode, the pack's own fields, are changed along with two shared fields, so
  // the push tests can tell whether own fields are left alone.
  ParameterSet ref = sim::BoardParameters(BoardAt(board, 0), true);
  *ref.Half(FindFieldByKey("CellOVDelay")->reg, false) = 7;
  *ref.Word(FindFieldByKey("Alarm_cell_ov")->reg) = 3520;
  *ref.Word(FindFieldByKey("SerialNumber")->reg) = 9999;
  ref.SetText(TextRegister::kBarCode, "REFERENCE");
  return ref;
}

// With no keys in the only list, the plan pushes the whole reference, own fields aside, as the
// next test checks.
BankPushPlan Plan(const ParameterSet& reference, std::vector<int> addresses, std::vector<std::string> only = {}) {
  BankPushPlan plan;
  plan.reference = reference;
  plan.addresses = std::move(addresses);
  plan.onlyKeys = std::move(only);
  return plan;
}

TEST(BankPush, LandsOnEveryPacksStoredSetAndLeavesTheirOwnFieldsAlone) {
  auto board = test::StartBoard(sim::BankOptions(3));
  const ParameterSet reference = Reference(*board);
  std::vector<sim::BoardState> before;
  // Snapshots from before the push give the expected value of each pack's own fields.
  for (int a = 0; a < 3; ++a) before.push_back(BoardAt(*board, a));
  const auto results = PushToBank(test::LinkTo(*board), Plan(reference, {0, 1, 2}));
  ASSERT_EQ(results.size(), 3u);
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(results[static_cast<size_t>(a)].outcome, PushOutcome::kVerified) << PushResultText(results[static_cast<size_t>(a)], kLangEnglish);
    const sim::BoardState after = BoardAt(*board, a);
    const ParameterSet stored = sim::BoardParameters(after, true);
    const ParameterSet old = sim::BoardParameters(before[static_cast<size_t>(a)], true);
    // Every stored field must equal the reference, except the pack's own fields, which must keep
    // their old values.
    for (const RegisterField& field : RegisterMap()) {
      const ParameterSet& expected = IsPackOwnField(field.fileKey) ? old : reference;
      EXPECT_TRUE(SameField(stored, expected, field)) << field.fileKey;
    }
    // Exactly one store command per pack, and no pack is left in setting mode.
    EXPECT_EQ(after.storeCount, 1);
    EXPECT_FALSE(after.settingMode);
  }
}

TEST(BankPush, OnlyTheChosenFieldsAnOwnFieldAmongThem) {
  auto board = test::StartBoard(sim::BankOptions(2));
  const ParameterSet reference = Reference(*board);
  const ParameterSet old1 = sim::BoardParameters(BoardAt(*board, 1), true);
  // Only the two chosen fields change. BarCode is among them, although it is an own field: naming
  // a field in the only list pushes it.
  const auto results = PushToBank(test::LinkTo(*board), Plan(reference, {1}, {"CellOVDelay", "BarCode"}));
  ASSERT_EQ(results[0].outcome, PushOutcome::kVerified) << PushResultText(results[0], kLangEnglish);
  const ParameterSet stored = sim::BoardParameters(BoardAt(*board, 1), true);
  std::vector<std::string> changed;
  for (const RegisterField* f : DifferingFields(old1, stored)) changed.push_back(f->fileKey);
  EXPECT_EQ(changed, (std::vector<std::string>{"CellOVDelay", "BarCode"}));
  EXPECT_EQ(stored.Text(TextRegister::kBarCode), "REFERENCE");
}

// Where in a pack's push the fault strikes.
enum class Strike { kBeforeItsRead, kDuringItsWrite };

struct SilentCase {
  const char* name;
  Strike strike;
  PushStage stage;
};

class BankPushSilentPack : public testing::TestWithParam<SilentCase> {};

TEST_P(BankPushSilentPack, IsReportedAndTheOthersAreWritten) {
  auto board = test::StartBoard(sim::BankOptions(3));
  const ParameterSet reference = Reference(*board);
  const ParameterSet old1 = sim::BoardParameters(BoardAt(*board, 1), true);
  size_t current = 0;
  int stage = 0, last = 0;
  BankPushCallbacks callbacks;
  // When the fault strikes before the read, pack 1 goes silent before its first request.
  callbacks.packStarted = [&](size_t index, int address) {
    current = index;
    stage = last = 0;
    if (index == 1 && GetParam().strike == Strike::kBeforeItsRead) SetSilent(*board, address, true);
  };
  callbacks.progress = [&](int position) {
    if (position < last) ++stage;  // read, write, read-back: each starts again
    last = position;
    // Stage 1 is the write. Going silent from position 10 on leaves the pack part written, so the
    // failure is reported at kWrite rather than kRead.
    if (current == 1 && stage == 1 && position >= 10 && GetParam().strike == Strike::kDuringItsWrite) {
      SetSilent(*board, 1, true);
    }
  };
  // Pack 1 answers again as soon as its push is reported, before pack 2 starts.
  callbacks.packDone = [&](size_t index, const PackPushResult&) {
    if (index == 1) SetSilent(*board, 1, false);
  };
  const auto results = PushToBank(test::LinkTo(*board), Plan(reference, {0, 1, 2}), nullptr, callbacks);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].outcome, PushOutcome::kVerified);
  EXPECT_EQ(results[1].outcome, PushOutcome::kFailed);
  EXPECT_EQ(results[1].stage, GetParam().stage);
  EXPECT_TRUE(results[1].job.failure.Failed());
  // The failure text must name the register that went unanswered.
  EXPECT_NE(PushResultText(results[1], kLangEnglish).find("register 0x"), std::string::npos)
      << PushResultText(results[1], kLangEnglish);
  EXPECT_EQ(results[2].outcome, PushOutcome::kVerified);
  const sim::BoardState silent = BoardAt(*board, 1);
  // Whatever stage failed, pack 1 never got a store command, so its stored set equals the one from
  // before the push.
  EXPECT_EQ(silent.storeCount, 0);
  EXPECT_EQ(sim::BoardParameters(silent, true), old1);
  EXPECT_EQ(BoardAt(*board, 2).storeCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BankPushSilentPack,
                         testing::Values(SilentCase{"BeforeItsRead", Strike::kBeforeItsRead, PushStage::kRead},
                                         SilentCase{"DuringItsWrite", Strike::kDuringItsWrite, PushStage::kWrite}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BankPush, CancelLeavesTheCurrentPackOutOfSettingModeAndStopsBeforeTheNext) {
  auto board = test::StartBoard(sim::BankOptions(3));
  const ParameterSet reference = Reference(*board);
  const ParameterSet old1 = sim::BoardParameters(BoardAt(*board, 1), true);
  CancelToken cancel;
  size_t current = 0;
  int stage = 0, last = 0;
  bool inSettingMode = false;
  BankPushCallbacks callbacks;
  callbacks.packStarted = [&](size_t index, int) {
    current = index;
    stage = last = 0;
  };
  callbacks.progress = [&](int position) {
    if (position < last) ++stage;
    last = position;
    // The cancel is issued once, at position 20 or later of pack 1's write stage; the setting-mode
    // flag taken just before it shows the pack was mid-write at that moment.
    if (current == 1 && stage == 1 && position >= 20 && !cancel.IsCancelled()) {
      inSettingMode = BoardAt(*board, 1).settingMode;
      cancel.Cancel();
    }
  };
  const auto results = PushToBank(test::LinkTo(*board), Plan(reference, {0, 1, 2}), &cancel, callbacks);
  ASSERT_TRUE(inSettingMode);  // the cancel came while the pack was being written
  EXPECT_EQ(results[0].outcome, PushOutcome::kVerified);
  EXPECT_EQ(results[1].outcome, PushOutcome::kCancelled);
  EXPECT_EQ(results[2].outcome, PushOutcome::kNotReached);
  const sim::BoardState cancelled = BoardAt(*board, 1);
  // After the cancel, pack 1 is taken out of setting mode (at least one leave command) without a
  // store, so its stored set is unchanged, and pack 2 receives no write at all.
  EXPECT_FALSE(cancelled.settingMode);
  EXPECT_EQ(cancelled.storeCount, 0);
  EXPECT_GE(cancelled.leaveCount, 1);
  EXPECT_EQ(sim::BoardParameters(cancelled, true), old1);
  EXPECT_TRUE(BoardAt(*board, 2).writes.empty());
}

// bmsctl's --addresses forms and their exit codes. "PORT" stands for the
// board's port, "REF" for a .fig file of pack 0's stored set, "DIR" for an
// empty folder.
struct CliCase {
  const char* name;
  int packs;
  std::vector<int> silent;
  std::vector<std::string> args;
  int exitCode;
  const char* outHas;
};

class BankCli : public testing::TestWithParam<CliCase> {};

TEST_P(BankCli, ExitCodeAndOutput) {
  const CliCase& c = GetParam();
  auto board = test::StartBoard(sim::BankOptions(c.packs, c.silent));
  test::TempDir dir;
  const std::string ref = dir.File("ref.fig");
  ASSERT_EQ(WriteParameterFile(ref, sim::BoardParameters(BoardAt(*board, 0), true)), FileStatus::kOk);
  std::vector<std::string> args = {"--lang", "en"};
  // The placeholders are replaced by the pty's slave path, the reference file and the temporary
  // folder; other arguments pass unchanged.
  for (const auto& a : c.args) args.push_back(a == "PORT" ? board->SlavePath() : a == "REF" ? ref : a == "DIR" ? dir.Path() : a);
  const auto r = test::RunBmsctl(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find(c.outHas), std::string::npos) << r.out << r.err;
}

// The exit codes in these cases: 0 for success, 1 when a pack fails or none answers, 2 for a bad
// command line, 3 when a diff finds differences.
INSTANTIATE_TEST_SUITE_P(
    Cases, BankCli,
    testing::Values(
        CliCase{"ScanListsTheAnsweringPacks", 2, {}, {"--port", "PORT", "bank", "scan", "--addresses", "0-3"}, 0,
                "2 of 4 addresses answer: 0, 1"},
        CliCase{"ScanWithNobodyAnswering", 2, {0, 1}, {"--port", "PORT", "bank", "scan", "--addresses", "0-1"}, 1,
                "none of the 2 addresses answers"},
        CliCase{"StatusTable", 3, {}, {"--port", "PORT", "status", "--addresses", "0-2"}, 0, "Lowest cell (V)"},
        CliCase{"StatusWithASilentPack", 3, {1}, {"--port", "PORT", "status", "--addresses", "0-2"}, 1,
                "no answer: register 0x03"},
        CliCase{"StatusBadAddressList", 3, {}, {"--port", "PORT", "status", "--addresses", "3-1"}, 2,
                "invalid address list"},
        CliCase{"ReadIntoAFolder", 2, {}, {"--port", "PORT", "params", "read", "--addresses", "0,1", "-o", "DIR"}, 0,
                "addr-1.fig"},
        CliCase{"DiffFindsTheChangedPack", 4, {}, {"--port", "PORT", "params", "diff", "REF", "--addresses", "0-3"}, 3,
                "*3 s"},
        CliCase{"DiffOwnFieldsCountOnlyWhenAsked", 3, {}, {"--port", "PORT", "params", "diff", "REF", "--addresses", "0-1"},
                0, "every pack holds the reference set"},
        CliCase{"DiffWithIdentity", 3, {},
                {"--port", "PORT", "params", "diff", "REF", "--addresses", "0-1", "--with-identity"}, 3, "*1002"},
        CliCase{"DiffWithASilentPack", 3, {2}, {"--port", "PORT", "params", "diff", "REF", "--addresses", "0-2"}, 1,
                "pack 2: read failed"},
        CliCase{"WriteToEveryPack", 3, {}, {"--port", "PORT", "params", "write", "REF", "--addresses", "0-2", "--verify"},
                0, "pack 2: written and verified (3 fields"},
        CliCase{"WriteWithASilentPack", 3, {1},
                {"--port", "PORT", "params", "write", "REF", "--addresses", "0-2", "--verify"}, 1, "2 of 3 packs done"},
        CliCase{"WriteOnlyAnUnknownField", 2, {}, {"--port", "PORT", "params", "write", "REF", "--addresses", "0-1", "--only", "Nope"},
                2, "--only names no field: Nope"}),
    [](const auto& row) { return std::string(row.param.name); });

// The table's number columns line up on their last digit, under the end of
// their heading, whatever the number's width or sign (a discharging pack's
// current is negative) and on a silent pack's "-" too.
TEST(BankCli, StatusTableRightAlignsItsNumbers) {
  // Six packs with the last one silent, so one row shows "-" in place of its numbers.
  auto board = test::StartBoard(sim::BankOptions(6, {5}));
  const auto r = test::RunBmsctl({"--lang", "en", "--port", board->SlavePath(), "status", "--addresses", "0-5"});
  // One byte per column: the signs that take more than one byte in UTF-8
  // become ASCII ones.
  auto columns = [](std::string line) {
    // The minus and degree signs take several bytes in UTF-8; one ASCII byte each makes byte
    // offsets equal column positions.
    for (const auto& [wide, narrow] : {std::pair<std::string, std::string>{"\u2212", "-"}, {"\u00b0", "o"}}) {
      for (size_t at; (at = line.find(wide)) != std::string::npos;) line.replace(at, wide.size(), narrow);
    }
    return line;
  };
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(columns(line));
  // At least a heading line and six pack rows.
  ASSERT_GE(lines.size(), 7u) << r.out;
  EXPECT_NE(r.out.find("\u2212"), std::string::npos) << "a pack should be discharging: " << r.out;
  for (const std::string heading : {"Addr", "Voltage (V)", "Current (A)", "SOC (%)", "Spread (mV)", "Cycles"}) {
    const size_t at = lines[0].find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    const size_t end = at + heading.size();
    // In each of the six pack rows, a number must end exactly under its heading's last character:
    // a non-space there and a space right after.
    for (size_t row = 1; row <= 6; ++row) {
      SCOPED_TRACE(heading + " / row " + std::to_string(row));
      const std::string& line = lines[row];
      ASSERT_GT(line.size(), end);
      EXPECT_NE(line[end - 1], ' ') << line;
      EXPECT_EQ(line[end], ' ') << line;
    }
  }
}

TEST(BankCli, StatusJsonIsAnArrayOfPacks) {
  auto board = test::StartBoard(sim::BankOptions(2));
  const auto r = test::RunBmsctl({"--port", board->SlavePath(), "--json", "status", "--addresses", "0,1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The JSON output is a plain array in pack order; each entry carries its address, the lowest
  // cell numbered from 1, and the record with its cell count of 16.
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[1]["address"], 1);
  EXPECT_EQ(j[1]["lowestCell"]["cell"], sim::kWeakCell + 1);
  EXPECT_EQ(j[0]["record"]["cellCount"], 16);
}

}  // namespace
}  // namespace mt
