// The board-job runner: how a session that did not open becomes the job's
// own outcome (the port busy for the whole wait, the port not opening, a
// cancel while waiting), and that a job that ran gets the open line, its
// hooks and the flag, and hands back exactly what it returned with the
// port free again. One table, a row per way a job can end.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/comm/board_job.h"
#include "core/comm/port_busy.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

// An outcome of the runner's shape, as every job's is.
enum class TestOutcome { kDone, kFailed, kPortBusy, kPortError, kCancelled };
using TestResult = Result<TestOutcome>;

// What the job saw while it ran.
struct Seen {
  bool ran = false;
  bool openedFirst = false;  // the opened hook ran before the job
  bool flagHeld = false;     // the port-busy flag was taken while it ran
  bool cancelHanded = false;
};

struct Row {
  const char* name;
  bool otherJobHoldsFlag;   // another job keeps the port for the whole wait
  bool cancelBefore;        // the token is cancelled before the runner starts
  bool portOpens;           // the link names a port that opens
  TestResult jobReturns;    // what the job returns, when it runs
  TestResult expected;
  bool jobRuns;
};

const Row kRows[] = {
    {"busy_for_the_whole_wait", true, false, true, {TestOutcome::kDone}, {TestOutcome::kPortBusy}, false},
    {"port_does_not_open", false, false, false, {TestOutcome::kDone},
     {TestOutcome::kPortError, {}, OpenError::kNotFound}, false},
    {"cancelled_while_waiting", true, true, true, {TestOutcome::kDone}, {TestOutcome::kCancelled}, false},
    {"cancelled_before_the_port_was_taken", false, true, true, {TestOutcome::kDone}, {TestOutcome::kCancelled}, false},
    {"job_ran_and_ended_done", false, false, true, {TestOutcome::kDone}, {TestOutcome::kDone}, true},
    {"job_ran_and_failed_naming_its_register", false, false, true,
     {TestOutcome::kFailed, {TransactionError::kNoReply, 0x25}},
     {TestOutcome::kFailed, {TransactionError::kNoReply, 0x25}}, true},
    {"job_ran_and_was_cancelled_inside", false, false, true, {TestOutcome::kCancelled}, {TestOutcome::kCancelled},
     true},
};

class BoardJobRunner : public testing::TestWithParam<Row> {};

TEST_P(BoardJobRunner, MapsTheSessionIntoTheJobsOutcomeAndFreesThePort) {
  const Row& row = GetParam();
  auto board = test::StartBoard();
  LinkSettings link = test::LinkTo(*board);
  if (!row.portOpens) link.portName = "/dev/null-not-a-port";
  ASSERT_TRUE(IsPortFree());
  if (row.otherJobHoldsFlag) ASSERT_TRUE(TryMarkPortBusy());
  CancelToken cancel;
  if (row.cancelBefore) cancel.Cancel();

  Seen seen;
  bool opened = false;
  int progressed = -1;
  SessionSettings settings = SessionFor(BoardJobKind::kSettings, link);
  settings.waitLimitMs = 60;
  const JobHooks hooks{&cancel, [&](int p) { progressed = p; }, [&] { opened = true; }};
  const TestResult got = RunBoardJob<TestOutcome>(settings, hooks, [&](const JobLine& line) {
    seen.ran = true;
    seen.openedFirst = opened;
    seen.flagHeld = !IsPortFree();
    seen.cancelHanded = line.cancel == &cancel;
    line.Progress(42);
    return row.jobReturns;
  });

  EXPECT_EQ(got.outcome, row.expected.outcome);
  EXPECT_EQ(got.failure.error, row.expected.failure.error);
  EXPECT_EQ(got.failure.reg, row.expected.failure.reg);
  EXPECT_EQ(got.openFailure, row.expected.openFailure);
  EXPECT_EQ(seen.ran, row.jobRuns);
  EXPECT_EQ(opened, row.jobRuns) << "the opened hook runs exactly when the job does";
  if (row.jobRuns) {
    EXPECT_TRUE(seen.openedFirst);
    EXPECT_TRUE(seen.flagHeld);
    EXPECT_TRUE(seen.cancelHanded);
    EXPECT_EQ(progressed, 42);
  } else {
    // A session that did not open reads back as such.
    const SessionOpen expectedEnd = row.expected.outcome == TestOutcome::kPortBusy    ? SessionOpen::kOccupied
                                    : row.expected.outcome == TestOutcome::kPortError ? SessionOpen::kOpenFailed
                                                                                      : SessionOpen::kCancelled;
    EXPECT_EQ(SessionEnd(got.outcome), expectedEnd);
  }
  if (row.otherJobHoldsFlag) {
    EXPECT_FALSE(IsPortFree()) << "the other job's flag must stay taken";
    ReleasePort();
  }
  EXPECT_TRUE(IsPortFree()) << "the runner freed the flag it took";
}

INSTANTIATE_TEST_SUITE_P(Rows, BoardJobRunner, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// Every kind of job has its row: a wait, stop bits and the two port texts.
TEST(BoardJobTable, EveryKindHasItsSessionAndTexts) {
  LinkSettings link;
  link.stopBitIndex = 1;
  for (int k = 0; k <= static_cast<int>(BoardJobKind::kDownload); ++k) {
    const auto kind = static_cast<BoardJobKind>(k);
    const BoardJobInfo& info = JobInfo(kind);
    EXPECT_EQ(info.kind, kind);
    EXPECT_NE(info.occupiedKey, nullptr);
    EXPECT_NE(info.openFailedKey, nullptr);
    EXPECT_EQ(SessionFor(kind, link).waitLimitMs, info.waitLimitMs);
  }
  // Polling takes the port only when it is free now; the parameter jobs
  // and the history read use the configured stop bits.
  EXPECT_EQ(JobInfo(BoardJobKind::kPolling).waitLimitMs, 0);
  EXPECT_EQ(SessionFor(BoardJobKind::kParameterRead, link).stopBits, StopBitsChoice::kConfigured);
  EXPECT_EQ(SessionFor(BoardJobKind::kHistoryRead, link).stopBits, StopBitsChoice::kConfigured);
  EXPECT_EQ(SessionFor(BoardJobKind::kCalibration, link).stopBits, StopBitsChoice::kOne);
}

}  // namespace
}  // namespace mt
