// Every board operation over an in-memory board, with one exchange faulted
// three ways (no reply, a bad checksum, the error status): the outcome the
// operation ends in, the transaction error it names and where, and the
// board's setting mode afterwards. One table, a row per operation and fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/firmware/boot_download.h"
#include "core/maintenance/board_settings.h"
#include "core/maintenance/calibration.h"
#include "core/maintenance/direct_commands.h"
#include "core/maintenance/history_log.h"
#include "core/maintenance/modbus_test.h"
#include "core/monitoring/poll_cycle.h"
#include "core/parameters/parameter_ops.h"
#include "support/hex_image_fixture.h"
#include "unit/scripted_board.h"

namespace mt {
namespace {

using test::LineFault;
using test::ScriptedBoard;
using E = TransactionError;

// What an operation ended in, made comparable across operations: its
// outcome's number, the error it names and where.
struct Ended {
  int outcome = -1;
  E error = E::kNone;
  uint32_t where = 0;
};

template <typename Outcome>
Ended From(const Result<Outcome>& r) {
  return {static_cast<int>(r.outcome), r.failure.error, r.failure.reg};
}

Ended Download(ScriptedBoard& board, ChipFamily family) {
  board.crcBootLoader = FindChipFamily(family)->protocol == BootProtocol::kCrc;
  DownloadRequest request;
  request.family = family;
  request.bootBaud = board.bootBaud;
  return From(RunBootDownload(board, board, request, test::OneBlockImage(family, 3)));
}

struct Operation {
  const char* name;
  int faultAt;  // the register (or framing) the fault sits on
  std::function<Ended(ScriptedBoard&)> run;
  // The outcome for no reply, bad checksum, error status (-1: not a fault this framing has).
  int outcome[3];
  // The error named for each fault.
  E error[3];
  int stores = 0;  // what the board stored: the operations that end storing despite a failed write
};

constexpr int kIdx(LineFault f) { return static_cast<int>(f) - 1; }

template <typename Enum>
constexpr int N(Enum e) {
  return static_cast<int>(e);
}

std::vector<Operation> Operations() {
  const E noReply = E::kNoReply, checksum = E::kChecksum, status = E::kErrorStatus;
  using PR = PollOutcome;
  using PO = ParameterOutcome;
  using CO = CalibrationOutcome;
  using DO = DirectCommandOutcome;
  using HS = HistoryOutcome;
  using SO = SettingsOutcome;
  using MO = ModbusOutcome;
  using DR = DownloadOutcome;
  return {
      // The basic information fails; the cells still arrive, so the cycle ends "read".
      {"PollOneBoard", 0x03,
       [](ScriptedBoard& b) {
         PollRecords records;
         return From(RunPollCycle(b, PollRequest{}, records));
       },
       {N(PR::kDone), N(PR::kDone), N(PR::kDone)}, {noReply, checksum, status}},
      {"PollAllPacksOld", test::kFaultLegacy,
       [](ScriptedBoard& b) {
         PollRecords records;
         PollRequest request;
         request.address = kAddressAllLegacy;
         return From(RunPollCycle(b, request, records));
       },
       {N(PR::kFailed), N(PR::kFailed), -1}, {noReply, checksum, E::kNone}},
      {"PollAllPacksParallel", test::kFaultParallel,
       [](ScriptedBoard& b) {
         PollRecords records;
         PollRequest request;
         request.address = kAddressAllParallel;
         return From(RunPollCycle(b, request, records));
       },
       {N(PR::kFailed), N(PR::kFailed), -1}, {noReply, checksum, E::kNone}},
      {"ParameterRead", 0x25,
       [](ScriptedBoard& b) {
         ParameterSet set;
         return From(ReadParameters(b, 0, kAfeOz3717, set));
       },
       {N(PO::kFailed), N(PO::kFailed), N(PO::kFailed)}, {noReply, checksum, status}},
      {"ParameterWrite", 0x25,
       [](ScriptedBoard& b) { return From(WriteParameters(b, 0, kAfeOz3717, ParameterSet{})); },
       {N(PO::kFailed), N(PO::kFailed), N(PO::kFailed)}, {noReply, checksum, status}},
      // A failed reference write does not stop the step, which then stores (the page's rule).
      {"CalibrateCells", 0xB3,
       [](ScriptedBoard& b) {
         CalibrationReferences refs;
         refs.cellMv[3] = 3300;
         const CalibrationResult r = RunCalibration(b, 0, CalibrationStep::kVoltageTemperature, refs);
         return Ended{CalibrationCode(r), r.failure.error, r.failure.reg};
       },
       {4, 4, 4}, {noReply, checksum, status}, 1},
      {"CalibrationCheckRead", kRegCalibrationCheck,
       [](ScriptedBoard& b) { return From(RunCalibration(b, 0, CalibrationStep::kIdleCurrent, {})); },
       {N(CO::kCheckFailed), N(CO::kCheckFailed), N(CO::kCheckFailed)}, {noReply, checksum, status}},
      {"DirectCommandMos", 0xE1,
       [](ScriptedBoard& b) { return From(RunDirectCommand(b, 0, DirectCommand::kMosMode, {0, true, false})); },
       {N(DO::kWriteFailed), N(DO::kWriteFailed), N(DO::kWriteFailed)}, {noReply, checksum, status}},
      {"DirectCommandBalance", 0xE2,
       [](ScriptedBoard& b) { return From(RunDirectCommand(b, 0, DirectCommand::kOddBalance, {})); },
       {N(DO::kWriteFailed), N(DO::kWriteFailed), N(DO::kWriteFailed)}, {noReply, checksum, status}},
      {"SettingsReadHours", kRegHourCount,
       [](ScriptedBoard& b) {
         uint32_t hours = 0;
         return From(ReadHourCount(b, 0, hours));
       },
       {N(SO::kFailed), N(SO::kFailed), N(SO::kFailed)}, {noReply, checksum, status}},
      {"SettingsSetProtocols", kRegCanProtocol,
       [](ScriptedBoard& b) {
         std::string text;
         return From(SetProtocols(b, 0, {0, 0}, text, kLangEnglish));
       },
       {N(SO::kFailed), N(SO::kFailed), N(SO::kFailed)}, {noReply, checksum, status}},
      {"SettingsReadInverter", kRegInverterLimits,
       [](ScriptedBoard& b) {
         InverterLimits limits;
         return From(ReadInverterLimits(b, 0, limits));
       },
       {N(SO::kFailed), N(SO::kFailed), N(SO::kFailed)}, {noReply, checksum, status}},
      {"HistoryRead", kRegHistorySummary,
       [](ScriptedBoard& b) { return From(ReadHistory(b, 0)); },
       {N(HS::kFailed), N(HS::kFailed), N(HS::kFailed)}, {noReply, checksum, status}},
      {"HistoryClear", kRegHistoryClear, [](ScriptedBoard& b) { return From(ClearHistory(b, 0)); },
       {N(SO::kFailed), N(SO::kFailed), N(SO::kFailed)}, {noReply, checksum, status}},
      {"BoardClock", kRegBoardClock,
       [](ScriptedBoard& b) { return From(SetBoardClock(b, 0, {2026, 5, 6, 7, 8, 9})); },
       {N(SO::kFailed), N(SO::kFailed), N(SO::kFailed)}, {noReply, checksum, status}},
      {"ModbusTest", test::kFaultModbus,
       [](ScriptedBoard& b) {
         ModbusReply reply;
         return From(RunModbusTest(b, BuildModbusRequest({}), reply));
       },
       {N(MO::kNoHeader), N(MO::kCrcError), N(MO::kException)}, {noReply, checksum, status}},
      // The boot loaders' reply checks are not examined: a bad one is taken.
      {"DownloadSumChecked", test::kFaultBootLoader, [](ScriptedBoard& b) { return Download(b, ChipFamily::kAvr); },
       {N(DR::kHandshakeFailed), N(DR::kDone), N(DR::kHandshakeFailed)}, {noReply, E::kNone, status}},
      // Any nine bytes complete this protocol's handshake: its refusal strikes the block.
      {"DownloadCrc", test::kFaultBootLoader, [](ScriptedBoard& b) { return Download(b, ChipFamily::kNano100); },
       {N(DR::kHandshakeFailed), N(DR::kDone), N(DR::kBlockFailed)}, {noReply, E::kNone, status}},
  };
}

struct Row {
  Operation op;
  LineFault fault;
  std::string name;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const std::pair<LineFault, const char*> faults[] = {
      {LineFault::kNoReply, "NoReply"}, {LineFault::kBadChecksum, "BadChecksum"}, {LineFault::kErrorStatus, "ErrorStatus"}};
  for (const Operation& op : Operations()) {
    for (const auto& [fault, name] : faults) {
      if (op.outcome[kIdx(fault)] < 0) continue;  // the framing has no such fault
      rows.push_back({op, fault, std::string(op.name) + "_" + name});
    }
  }
  return rows;
}

class OperationFaults : public testing::TestWithParam<Row> {};

TEST_P(OperationFaults, EndInTheirOutcomeAndNameTheError) {
  const Row& row = GetParam();
  ScriptedBoard board;
  board.fault = row.fault;
  board.faultAt = row.op.faultAt;
  const Ended ended = row.op.run(board);
  const int i = kIdx(row.fault);
  EXPECT_EQ(ended.outcome, row.op.outcome[i]);
  EXPECT_EQ(ended.error, row.op.error[i]);
  if (row.op.error[i] != E::kNone && row.op.faultAt < 0x100) {
    EXPECT_EQ(ended.where, static_cast<uint32_t>(row.op.faultAt)) << "the failure names the register";
  }
  // Whatever failed, the board is not left in its setting mode, and stores
  // only what the operation stores despite a failure.
  EXPECT_FALSE(board.settingMode);
  EXPECT_EQ(board.stores, row.op.stores);
}

INSTANTIATE_TEST_SUITE_P(Table, OperationFaults, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

// Cancelled part way (the token set from the operation's own progress), each
// job ends at its next safe point: in the setting mode it leaves without
// storing; a history read has delivered what it received.
TEST(OperationCancel, EachJobStopsAtItsNextSafePoint) {
  struct Case {
    const char* name;
    std::function<int(ScriptedBoard&, CancelToken&)> run;
    int cancelled;
  };
  const Case cases[] = {
      {"parameter read", [](ScriptedBoard& b, CancelToken& c) {
         ParameterSet set;
         return N(ReadParameters(b, 0, kAfeOz3717, set, [&](int p) { if (p >= 10) c.Cancel(); }, &c).outcome);
       }, N(ParameterOutcome::kCancelled)},
      {"parameter write", [](ScriptedBoard& b, CancelToken& c) {
         return N(WriteParameters(b, 0, kAfeOz3717, ParameterSet{}, [&](int p) { if (p >= 10) c.Cancel(); }, &c)
                      .outcome);
       }, N(ParameterOutcome::kCancelled)},
      // The last safe point: every register and text written, the store not yet sent.
      {"parameter write after its last text", [](ScriptedBoard& b, CancelToken& c) {
         return N(WriteParameters(b, 0, kAfeOz3717, ParameterSet{},
                                  [&](int p) { if (p == kWriteLastPosition) c.Cancel(); }, &c)
                      .outcome);
       }, N(ParameterOutcome::kCancelled)},
      {"calibration before it starts", [](ScriptedBoard& b, CancelToken& c) {
         c.Cancel();
         CalibrationReferences refs;
         refs.cellMv[0] = 3300;
         return N(RunCalibration(b, 0, CalibrationStep::kVoltageTemperature, refs, &c).outcome);
       }, N(CalibrationOutcome::kCancelled)},
      {"direct command before it starts", [](ScriptedBoard& b, CancelToken& c) {
         c.Cancel();
         return N(RunDirectCommand(b, 0, DirectCommand::kOddBalance, {}, &c).outcome);
       }, N(DirectCommandOutcome::kCancelled)},
  };
  for (const Case& c : cases) {
    ScriptedBoard board;
    CancelToken cancel;
    EXPECT_EQ(c.run(board, cancel), c.cancelled) << c.name;
    EXPECT_FALSE(board.settingMode) << c.name;
    EXPECT_EQ(board.stores, 0) << c.name;
    if (!board.wordWrites.empty()) {
      EXPECT_EQ(board.wordWrites.back(), (std::pair<uint8_t, uint16_t>{kRegLeaveSetting, kLeaveWithoutStoring}))
          << c.name;
    }
  }
}

TEST(OperationCancel, HistoryReadKeepsWhatItDelivered) {
  ScriptedBoard board;
  board.historyRecords = 5;
  CancelToken cancel;
  std::vector<uint16_t> delivered;
  HistoryCallbacks callbacks;
  callbacks.record = [&](HistoryRecord r, uint16_t) {
    delivered.push_back(r.number);
    if (delivered.size() == 2) cancel.Cancel();
  };
  EXPECT_EQ(ReadHistory(board, 0, callbacks, &cancel).outcome, HistoryOutcome::kCancelled);
  EXPECT_EQ(delivered, (std::vector<uint16_t>{0, 1}));
}

}  // namespace
}  // namespace mt
