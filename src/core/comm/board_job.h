#pragma once
// The one runner of board jobs: session settings (the link, how long to
// wait for a busy port, which stop bits) + a job + its cancel token and
// progress → the job's typed Result. RunBoardJob opens the port session,
// turns a session that did not open into the job's own outcome (kPortBusy,
// kPortError with the reason, kCancelled), runs the job on the open line,
// and closes the line and frees the port-busy flag on every path before it
// returns. Every front end (the app's pages and polling, every bmsctl
// command, the MQTT monitor) and the fault matrix and the benchmarks go
// through it, so what is tested is what ships.
//
//   Result<DirectCommandOutcome> r = RunBoardJob<DirectCommandOutcome>(
//       SessionFor(BoardJobKind::kCommand, link), {cancel},
//       [&](const JobLine& line) { return RunDirectCommand(line.link, address, command, input, line.cancel); });
#include <cstdint>
#include <functional>
#include <utility>

#include "core/comm/cancel_token.h"
#include "core/comm/job_result.h"
#include "core/comm/line_control.h"
#include "core/comm/link_settings.h"
#include "core/comm/port_session.h"
#include "core/comm/serial_link.h"

namespace mt {

// The kinds of board job, each with its own wait for a busy port, its stop
// bits and the texts a front end shows when the port stays busy or does not
// open (catalogue keys; the table in board_job.cpp holds them once).
enum class BoardJobKind : uint8_t {
  kPolling,        // one polling cycle: takes the port only when it is free now
  kParameterRead,
  kParameterWrite,
  kCalibration,
  kCommand,        // the direct commands of the control page
  kSettings,       // hour count, passwords, protocols, inverter limits
  kHistoryShort,   // clearing the history log, setting the board clock
  kHistoryRead,
  kModbus,         // the register test panel
  kDownload,       // a firmware download through the boot loader
};

// The icon of a message box, as the front ends show them.
enum class MessageIcon : uint8_t { kNone, kInformation, kError, kQuestion };

struct BoardJobInfo {
  BoardJobKind kind;
  int waitLimitMs;
  StopBitsChoice stopBits;
  const char* occupiedKey;    // the port stayed busy for the whole wait
  const char* openFailedKey;  // the port did not open
  const char* portTitleKey;   // the title and icon of those two messages
  MessageIcon portIcon;
};
const BoardJobInfo& JobInfo(BoardJobKind kind);

// How a job takes the line.
struct SessionSettings {
  LinkSettings link;
  int waitLimitMs = 0;  // 0: only when the port is free at once
  StopBitsChoice stopBits = StopBitsChoice::kOne;
};
// The settings a kind of job opens with on `link`.
SessionSettings SessionFor(BoardJobKind kind, const LinkSettings& link);

// Progress as the job's own scale takes it (percent, or a page's bar positions).
using ProgressFn = std::function<void(int position)>;

// What the caller hands a job besides its work: the cancel token (checked
// while waiting for the port and at the job's safe points), progress, and
// what to do once the line is open (on the job's thread, before the work).
struct JobHooks {
  const CancelToken* cancel = nullptr;
  ProgressFn progress;
  std::function<void()> opened;
};

// What a running job is handed: the open line and its hooks.
struct JobLine {
  SerialLink& link;
  LineControl& control;
  const CancelToken* cancel;
  const ProgressFn& progress;

  bool Cancelled() const { return IsCancelled(cancel); }
  void Progress(int position) const {
    if (progress) progress(position);
  }
};

// The outcome of a session that did not open, in the job's own terms.
template <BoardOutcome Outcome>
Result<Outcome> SessionFailure(SessionOpen open, OpenError why) {
  Result<Outcome> result;
  result.outcome = SessionFailureOutcome<Outcome>(open);
  if (result.outcome == Outcome::kPortError) result.openFailure = why;
  return result;
}

// The other way round: how a session ended, read from a job's outcome
// (kOpen for an outcome the job itself gave).
template <BoardOutcome Outcome>
SessionOpen SessionEnd(Outcome outcome) {
  if (outcome == Outcome::kPortBusy) return SessionOpen::kOccupied;
  if (outcome == Outcome::kCancelled) return SessionOpen::kCancelled;
  if (outcome == Outcome::kPortError) return SessionOpen::kOpenFailed;
  return SessionOpen::kOpen;
}

// Runs `job(const JobLine&)`, which returns Result<Outcome>, on a session
// opened with `settings`. The session is closed (the line closed, the flag
// freed) before this returns, whatever the job did.
template <BoardOutcome Outcome, typename Job>
Result<Outcome> RunBoardJob(const SessionSettings& settings, const JobHooks& hooks, Job&& job) {
  PortSession session;
  const SessionOpen open = session.Open(settings.link, settings.waitLimitMs, hooks.cancel, settings.stopBits);
  if (open != SessionOpen::kOpen) return SessionFailure<Outcome>(open, session.OpenFailure());
  if (hooks.opened) hooks.opened();
  const JobLine line{session.Link(), session.Line(), hooks.cancel, hooks.progress};
  Result<Outcome> result = std::forward<Job>(job)(line);
  session.Close();
  return result;
}

}  // namespace mt
