// The fault matrix: every line fault against every board job, end to end,
// over each kind of line the simulated board can sit on: the real
// SerialPort on a pty, and the in-memory line --demo uses (sim:). The
// faults live in the simulator's transport-neutral layer, so each cell must
// end the same on both.
// Each cell runs one job whole, exactly as the app and bmsctl run it: the
// core's job entry point (PollOnce, RunParameterRead, CalibrateBoard,
// ReadBoardHistory, BootDownload, or RunBoardJob with the page's operation)
// through the board-job runner, with one fault on the line. It checks that
// the job ends in its own result (the failed outcome naming the fault, or a
// retry that got through), that the port is closed and the port-busy flag
// free afterwards, that the board is not left in its setting mode, and that
// the job ended within a bound worked out from its attempts and reply
// deadlines (a hang catcher, not a speed check).
//
// Jobs and faults are rows of data: a new job is one entry in Jobs() (with
// its expected end under each fault), a new fault one entry in Faults().
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/board_job.h"
#include "core/comm/port_busy.h"
#include "core/comm/transactions.h"
#include "core/firmware/boot_download.h"
#include "core/maintenance/board_settings.h"
#include "core/maintenance/calibration.h"
#include "core/maintenance/direct_commands.h"
#include "core/maintenance/history_log.h"
#include "core/maintenance/modbus_test.h"
#include "core/monitoring/poll_cycle.h"
#include "core/parameters/parameter_ops.h"
#include "support/hex_image_fixture.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using test::Chip;

using E = TransactionError;
using sim::kFaultOtherFramings;

// How a job ended, comparable across jobs: its outcome's number, the error
// it names and where (a register; for a download its stage, or the block).
// `intact`: what the job delivered is what the board holds (a job that
// does not compare leaves it true).
struct Ended {
  int outcome = -1;
  E error = E::kNone;
  uint32_t where = 0;
  bool intact = true;
  bool operator==(const Ended&) const = default;
};

template <typename Outcome>
Ended From(const Result<Outcome>& r) {
  return {static_cast<int>(r.outcome), r.failure.error, r.failure.reg};
}

std::string Describe(const Ended& e) {
  return "{outcome " + std::to_string(e.outcome) + ", error " + std::to_string(static_cast<int>(e.error)) +
         ", where 0x" + [&] {
           char hex[16];
           std::snprintf(hex, sizeof hex, "%X", e.where);
           return std::string(hex);
         }() + (e.intact ? "" : ", data not the board's") + "}";
}

// A page's operation through the runner, as the page and bmsctl run it.
template <typename Outcome, typename Work>
Ended AsPageJob(sim::Simulator& board, BoardJobKind kind, Work work) {
  return From(RunBoardJob<Outcome>(SessionFor(kind, test::LinkTo(board)), {}, work));
}

Ended Download(sim::Simulator& board, Chip family) {
  DownloadRequest request;
  request.link = test::LinkTo(board);
  request.family = family;
  request.bootBaud = 9600;
  return From(BootDownload(request, test::OneBlockImage(family, 5)));
}

// Every parameter register a read delivered holds the board's value: a late
// reply taken for the next register would show here.
bool SameAsBoard(const ParameterSet& set, sim::Simulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  int compared = 0;
  for (const auto& [reg, data] : board.Bus().Board(0)->working) {
    if (!IsParameterWordRegister(reg) || data.size() != 2) continue;
    if (set.WireValue(reg) != (data[0] << 8 | data[1])) return false;
    ++compared;
  }
  return compared > 0;
}

// The faults, in the order of a job's `expect` row.
enum FaultIndex { kNoReply, kBadChecksum, kErrorStatus, kLateReply, kSplitReply, kJunkFirst, kHungUp, kFaultCount };

struct Job {
  const char* name;
  // Where the faults strike: a register, or kFaultOtherFramings.
  int target;
  // 0: the fault strikes every reply to the target; 1: only the first, so
  // that a job that retries gets through.
  int times;
  // The bound: attempts at the faulted exchange × its reply deadline, plus
  // the rest of the job on a clean line (generously, pauses included).
  int attempts;
  int deadlineMs;
  int restMs;
  // The line is cut while the board is in its setting mode: nothing can
  // bring it out of it then (the only cell where it may stay there).
  bool cutInSettingMode;
  std::function<void(sim::SimOptions&)> board;  // the board the job needs
  std::function<Ended(sim::Simulator&)> run;
  std::array<Ended, kFaultCount> expect;
  // This job's own form of the error status, where its framing has none of
  // the register kind (empty: errorRegister on the target).
  std::function<void(sim::SimOptions&)> refuse = {};
};

struct Fault {
  const char* name;
  std::function<void(sim::SimOptions&, const Job&)> apply;
};

// A late reply misses the faulted exchange's deadline by this much.
constexpr int kLateByMs = 100;

std::vector<Fault> Faults() {
  return {
      {"NoReply", [](sim::SimOptions& o, const Job&) { o.faults.dropEveryN = 1; }},
      {"BadChecksum", [](sim::SimOptions& o, const Job&) { o.faults.corruptEveryN = 1; }},
      {"ErrorStatus",
       [](sim::SimOptions& o, const Job& job) {
         if (job.refuse) job.refuse(o);
         else o.faults.errorRegister = job.target;
       }},
      // Once: the retry then takes the late reply itself (see the report of
      // the replies that keep coming late below the table).
      {"LateReply",
       [](sim::SimOptions& o, const Job& job) {
         o.faults.delayMs = job.deadlineMs + kLateByMs;
         o.faults.times = 1;
       }},
      {"SplitReply", [](sim::SimOptions& o, const Job&) { o.faults.split = true; }},
      {"JunkBeforeReply", [](sim::SimOptions& o, const Job&) { o.faults.garbage = true; }},
      {"LineHungUp", [](sim::SimOptions& o, const Job&) { o.faults.hangupAtTarget = true; }},
  };
}

template <typename Enum>
constexpr int N(Enum e) {
  return static_cast<int>(e);
}

std::vector<Job> Jobs() {
  using PR = PollOutcome;
  using PO = ParameterOutcome;
  using CO = CalibrationOutcome;
  using DO = DirectCommandOutcome;
  using SO = SettingsOutcome;
  using HS = HistoryOutcome;
  using MO = ModbusOutcome;
  using DR = DownloadOutcome;
  const E noReply = E::kNoReply, checksum = E::kChecksum, status = E::kErrorStatus, lineGone = E::kLineGone;
  const auto ok = [](int outcome) { return Ended{outcome, E::kNone, 0}; };
  const auto failed = [](int outcome, E error, uint32_t where) { return Ended{outcome, error, where}; };
  // Expected ends, in the order of FaultIndex: no reply, bad checksum, error
  // status, late reply, split reply, junk before the reply, line hung up.
  return {
      {"PollSingle", 0x04, 0, 3, 2000, 4500, false, [](sim::SimOptions&) {},
       [](sim::Simulator& b) {
         PollRecords records;
         PollRequest request;
         request.link = test::LinkTo(b);
         return From(PollOnce(request, records));
       },
       // Cells refused: the basic information still arrived, so the cycle ends "read" and names the cells.
       {failed(N(PR::kDone), noReply, 0x04), failed(N(PR::kDone), checksum, 0x04),
        failed(N(PR::kDone), status, 0x04), ok(N(PR::kDone)), ok(N(PR::kDone)),
        // The junk stands where the status byte is read, which then shows the error bit.
        failed(N(PR::kDone), status, 0x04),
        // The line goes at the cells' reply; the last failure is the next request's.
        failed(N(PR::kDone), lineGone, 0x05)}},
      {"PollAllPacksOld", kFaultOtherFramings, 0, 1, 2000, 500, false, [](sim::SimOptions& o) { o.bus = 3; },
       [](sim::Simulator& b) {
         PollRecords records;
         PollRequest request;
         request.link = test::LinkTo(b);
         request.address = kAddressAllLegacy;
         return From(PollOnce(request, records));
       },
       // One attempt, no retry. Error status: this framing has no status byte; its refusal is a reply
       // without the 0xFF marker, failed like a bad checksum. Junk: the length is read from the wrong
       // bytes and the reply never completes. Hung up: the request went out, and the line went away.
       {failed(N(PR::kFailed), noReply, 0xFF), failed(N(PR::kFailed), checksum, 0xFF),
        failed(N(PR::kFailed), checksum, 0xFF), failed(N(PR::kFailed), noReply, 0xFF), ok(N(PR::kDone)),
        failed(N(PR::kFailed), noReply, 0xFF), failed(N(PR::kFailed), lineGone, 0xFF)}},
      {"PollAllPacksParallel", kFaultOtherFramings, 0, 2, 3000, 1000, false, [](sim::SimOptions& o) { o.bus = 2; },
       [](sim::Simulator& b) {
         PollRecords records;
         PollRequest request;
         request.link = test::LinkTo(b);
         request.address = kAddressAllParallel;
         return From(PollOnce(request, records));
       },
       // One attempt per query. Error status: this framing's refusal is an exception reply (function
       // | 0x80), shorter than the 8-byte header the tool waits for, so no reply.
       {failed(N(PR::kFailed), noReply, 0x44), failed(N(PR::kFailed), checksum, 0x44),
        failed(N(PR::kFailed), noReply, 0x44), failed(N(PR::kFailed), noReply, 0x44), ok(N(PR::kDone)),
        failed(N(PR::kFailed), checksum, 0x44), failed(N(PR::kFailed), lineGone, 0x44)}},
      {"ParameterRead", 0x25, 0, 3, 500, 6000, true, [](sim::SimOptions&) {},
       [](sim::Simulator& b) {
         ParameterSet set;
         Ended ended =
             From(RunParameterRead(SessionFor(BoardJobKind::kParameterRead, test::LinkTo(b)), 0, kAfeOz3717, set));
         if (ended.outcome == N(PO::kDone)) ended.intact = SameAsBoard(set, b);
         return ended;
       },
       // A late reply once: the retry takes it, and every value read is the board's.
       {failed(N(PO::kFailed), noReply, 0x25), failed(N(PO::kFailed), checksum, 0x25),
        failed(N(PO::kFailed), status, 0x25), ok(N(PO::kDone)), ok(N(PO::kDone)),
        failed(N(PO::kFailed), status, 0x25), failed(N(PO::kFailed), lineGone, 0x25)}},
      {"ParameterWrite", 0x25, 0, 1, 2000, 7000, true, [](sim::SimOptions&) {},
       [](sim::Simulator& b) {
         return From(
             RunParameterWrite(SessionFor(BoardJobKind::kParameterWrite, test::LinkTo(b)), 0, kAfeOz3717, ParameterSet{}));
       },
       // One attempt per word write: a late reply fails it; the line going leaves no reply.
       {failed(N(PO::kFailed), noReply, 0x25), failed(N(PO::kFailed), checksum, 0x25),
        failed(N(PO::kFailed), status, 0x25), failed(N(PO::kFailed), noReply, 0x25), ok(N(PO::kDone)),
        failed(N(PO::kFailed), status, 0x25), failed(N(PO::kFailed), lineGone, 0x25)}},
      {"Calibration", kRegCalibrationCheck, 0, 3, 500, 3000, true, [](sim::SimOptions&) {},
       [](sim::Simulator& b) {
         // The zero-current step with the pack's current accepted as the
         // zero (as after the question): the faulted exchange is the check.
         CalibrationReferences refs;
         refs.currentAtZeroAccepted = true;
         return From(CalibrateBoard(SessionFor(BoardJobKind::kCalibration, test::LinkTo(b)), 0,
                                    CalibrationStep::kIdleCurrent, refs));
       },
       // The check read in the setting mode: it fails, the step leaves without storing.
       {failed(N(CO::kCheckFailed), noReply, 0x2E), failed(N(CO::kCheckFailed), checksum, 0x2E),
        failed(N(CO::kCheckFailed), status, 0x2E), ok(N(CO::kDone)), ok(N(CO::kDone)),
        failed(N(CO::kCheckFailed), status, 0x2E), failed(N(CO::kCheckFailed), lineGone, 0x2E)}},
      {"DirectCommandMos", kRegMosControl, 0, 1, 2000, 3000, true, [](sim::SimOptions&) {},
       [](sim::Simulator& b) {
         return AsPageJob<DirectCommandOutcome>(b, BoardJobKind::kCommand, [](const JobLine& line) {
           return RunDirectCommand(line.link, 0, DirectCommand::kMosMode, {0, true, false}, line.cancel);
         });
       },
       {failed(N(DO::kWriteFailed), noReply, 0xE1), failed(N(DO::kWriteFailed), checksum, 0xE1),
        failed(N(DO::kWriteFailed), status, 0xE1), failed(N(DO::kWriteFailed), noReply, 0xE1), ok(N(DO::kDone)),
        failed(N(DO::kWriteFailed), status, 0xE1), failed(N(DO::kWriteFailed), lineGone, 0xE1)}},
      {"BoardSettingsProtocols", kRegRs485Protocol, 0, 3, 500, 1500, false, [](sim::SimOptions&) {},
       [](sim::Simulator& b) {
         return AsPageJob<SettingsOutcome>(b, BoardJobKind::kSettings, [](const JobLine& line) {
           ProtocolSelection selection;
           std::string text;
           return ReadProtocols(line.link, 0, selection, text, kLangEnglish, line.cancel);
         });
       },
       // Failed with the read that failed (the last one, after the line went).
       {failed(N(SO::kFailed), noReply, 0x0A), failed(N(SO::kFailed), checksum, 0x0A),
        failed(N(SO::kFailed), status, 0x0A), ok(N(SO::kDone)), ok(N(SO::kDone)), failed(N(SO::kFailed), status, 0x0A),
        failed(N(SO::kFailed), lineGone, 0x0B)}},
      {"HistoryRead", kRegHistorySummary, 1, 3, 2000, 3000, false, [](sim::SimOptions& o) { o.maintenance.historyRecords = 3; },
       [](sim::Simulator& b) {
         // Every record, in order: a retried summary does not lose or repeat one.
         std::vector<uint16_t> numbers;
         HistoryCallbacks callbacks;
         callbacks.record = [&](HistoryRecord r, uint16_t) { numbers.push_back(r.number); };
         Ended ended = From(ReadBoardHistory(SessionFor(BoardJobKind::kHistoryRead, test::LinkTo(b)), 0, callbacks));
         if (ended.outcome == N(HistoryOutcome::kDone)) ended.intact = numbers == std::vector<uint16_t>{0, 1, 2};
         return ended;
       },
       // The summary read fails once and its retry gets through, with every record; a line that is
       // gone fails all five summary attempts.
       {ok(N(HS::kDone)), ok(N(HS::kDone)), ok(N(HS::kDone)), ok(N(HS::kDone)), ok(N(HS::kDone)),
        ok(N(HS::kDone)), failed(N(HS::kFailed), lineGone, kRegHistorySummary)}},
      {"ModbusTest", kFaultOtherFramings, 0, 1, 200, 500, false, [](sim::SimOptions& o) { o.modbus.address = 3; },
       [](sim::Simulator& b) {
         return AsPageJob<ModbusOutcome>(b, BoardJobKind::kModbus, [](const JobLine& line) {
           ModbusReply reply;
           return RunModbusTest(line.link, BuildModbusRequest({}), reply, line.cancel);
         });
       },
       // Nothing is retried. Error status: an exception reply (0x83). Junk: the reply's byte count is
       // read from the junk and the data never complete.
       {failed(N(MO::kNoHeader), noReply, 0), failed(N(MO::kCrcError), checksum, 0),
        failed(N(MO::kException), status, 0), failed(N(MO::kNoHeader), noReply, 0), ok(N(MO::kDone)),
        failed(N(MO::kDataMissing), noReply, 0), failed(N(MO::kNoHeader), lineGone, 0)}},
      {"DownloadSumChecked", kFaultOtherFramings, 1, 3, 800, 6000, false, [](sim::SimOptions& o) {
         o.firmware.chip = 0;
         o.firmware.bootBaud = 0;
       },
       [](sim::Simulator& b) { return Download(b, 0); },
       // The fault strikes the boot loader's first answer (the handshake) once: the handshake is
       // tried again and the download completes. Bad checksum: the answers' checksums are not
       // examined. Error status: the boot loader refuses block 0 once (its status byte), the
       // block is sent again. Hung up: the next handshake cannot be sent.
       {ok(N(DR::kDone)), ok(N(DR::kDone)), ok(N(DR::kDone)), ok(N(DR::kDone)),
        ok(N(DR::kDone)), ok(N(DR::kDone)),
        failed(N(DR::kHandshakeFailed), lineGone, 0)},
       [](sim::SimOptions& o) { o.firmware.rejectBlock = 0; }},
      {"DownloadCrc", kFaultOtherFramings, 1, 3, 1000, 6000, false, [](sim::SimOptions& o) {
         o.firmware.chip = 4;
         o.firmware.bootBaud = 0;
       },
       [](sim::Simulator& b) { return Download(b, 4); },
       // As the sum-checked download. Junk before the handshake's answer: nine bytes of any content
       // complete the handshake, and the rest of the answer, still waiting, is dropped before the
       // block goes out instead of being read as the block's answer on every attempt.
       {ok(N(DR::kDone)), ok(N(DR::kDone)), ok(N(DR::kDone)), ok(N(DR::kDone)),
        ok(N(DR::kDone)), ok(N(DR::kDone)),
        failed(N(DR::kHandshakeFailed), lineGone, 0)},
       [](sim::SimOptions& o) { o.firmware.rejectBlock = 0; }},
  };
}

struct Cell {
  Job job;
  Fault fault;
  int index;
  test::Line line;
  std::string name;
};

std::vector<Cell> Cells() {
  std::vector<Cell> cells;
  const std::vector<Fault> faults = Faults();
  for (const test::Line line : {test::Line::kPty, test::Line::kMemory}) {
    for (const Job& job : Jobs()) {
      for (int f = 0; f < kFaultCount; ++f) {
        const Fault& fault = faults[static_cast<size_t>(f)];
        cells.push_back({job, fault, f, line, std::string(test::LineName(line)) + "_" + job.name + "_" + fault.name});
      }
    }
  }
  return cells;
}

void PrintTo(const Cell& cell, std::ostream* os) { *os << cell.name; }

class FaultMatrix : public testing::TestWithParam<Cell> {};

TEST_P(FaultMatrix, EndsInItsResultWithThePortFreeAndTheBoardOutOfSettingMode) {
  const Cell& cell = GetParam();
  const Job& job = cell.job;
  sim::SimOptions options;
  job.board(options);
  options.faults.target = job.target;
  options.faults.times = job.times;
  cell.fault.apply(options, job);
  auto board = test::StartBoardOn(cell.line, options);
  ASSERT_TRUE(IsPortFree());

  const int late = cell.index == kLateReply ? job.deadlineMs + kLateByMs : 0;
  const int boundMs = job.attempts * (job.deadlineMs + 20 + late) + job.restMs + 3000;
  const auto start = std::chrono::steady_clock::now();
  const Ended ended = job.run(*board);
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

  const Ended& expected = job.expect[static_cast<size_t>(cell.index)];
  EXPECT_EQ(ended, expected) << "ended " << Describe(ended) << ", expected " << Describe(expected);
  EXPECT_TRUE(IsPortFree()) << "the port-busy flag was left set";
  EXPECT_FALSE(board->ToolHoldsLine()) << "the job left the port open";
  const bool cut = cell.index == kHungUp && job.cutInSettingMode;
  if (!cut) {
    // The leave is on the line when the job ends; the board may still be
    // reading it (after a late reply was taken as its answer).
    bool left = !board->SettingMode(0);
    for (int i = 0; i < 100 && !left; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      left = !board->SettingMode(0);
    }
    EXPECT_TRUE(left) << "the board was left in its setting mode";
  }
  EXPECT_LE(tookMs, boundMs) << "the job hung";
  std::printf("[ cell     ] %-40s %s in %lld ms (bound %d)\n", cell.name.c_str(), Describe(ended).c_str(),
              static_cast<long long>(tookMs), boundMs);
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrix, testing::ValuesIn(Cells()),
                         [](const testing::TestParamInfo<Cell>& each) { return each.param.name; });

}  // namespace
}  // namespace mt
