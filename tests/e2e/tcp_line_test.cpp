// The board behind a serial-to-Ethernet converter: the simulated board
// listens on a local TCP port as a converter in transparent mode, and the
// shipped jobs reach it through tcp://127.0.0.1:PORT, the port session
// choosing the transport from the port text. Also the converter that closes
// the connection in the middle of a job, and bmsctl against bmssim --tcp.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/comm/board_job.h"
#include "core/comm/port_busy.h"
#include "core/comm/port_session.h"
#include "core/comm/tcp_transport.h"
#include "core/comm/transactions.h"
#include "core/maintenance/history_log.h"
#include "core/monitoring/poll_cycle.h"
#include "core/parameters/parameter_ops.h"
#include "core/parameters/parameter_page.h"
#include "core/parameters/parameter_verify.h"
#include "core/text/catalogue.h"
#include "core/text/text_triple.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

std::unique_ptr<sim::Simulator> Converter(const sim::SimOptions& options = {}) {
  return test::StartBoardOn(test::Line::kTcp, options);
}

TEST(TcpLine, PollingCycleReadsThePack) {
  auto board = Converter();
  PollRecords records;
  PollRequest request;
  request.link = test::LinkTo(*board);
  const PollResult outcome = PollOnce(request, records);
  EXPECT_EQ(outcome.outcome, PollOutcome::kDone);
  EXPECT_FALSE(outcome.failure.Failed());
  EXPECT_GT(records.pack.cellCount, 0);
  EXPECT_TRUE(IsPortFree());
  // The converter sees the connection end as soon as it reads its close.
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    closed = !board->ToolHoldsLine();
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(closed) << "the connection was left open";
}

TEST(TcpLine, ParameterWriteIsReadBackAsWritten) {
  auto board = Converter();
  ParameterPage page(kAfeOz3717);
  page.SetText("DeviceName", "OVER-TCP");
  page.SetText("CellOVDelay", "7");
  ParameterSet written;
  ASSERT_TRUE(page.CollectParameters(written, kLangEnglish).ok);
  const ParameterResult write = RunParameterWrite(SessionFor(BoardJobKind::kParameterWrite, test::LinkTo(*board)), 0, kAfeOz3717, written);
  ASSERT_EQ(write.outcome, ParameterOutcome::kDone) << TransactionFailureText(write.failure, kLangEnglish);
  ParameterSet readBack;
  const ParameterResult read = RunParameterRead(SessionFor(BoardJobKind::kParameterRead, test::LinkTo(*board)), 0, kAfeOz3717, readBack);
  ASSERT_EQ(read.outcome, ParameterOutcome::kDone) << TransactionFailureText(read.failure, kLangEnglish);
  const WriteVerification verification = VerifyWrittenSet(written, readBack, kAfeOz3717, kLangEnglish);
  EXPECT_TRUE(verification.Clean());
  EXPECT_FALSE(board->SettingMode(0));
}

TEST(TcpLine, HistoryReadDeliversEveryRecord) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 6;
  auto board = Converter(options);
  std::vector<uint16_t> numbers;
  HistoryCallbacks callbacks;
  callbacks.record = [&](HistoryRecord r, uint16_t) { numbers.push_back(r.number); };
  EXPECT_EQ(ReadBoardHistory(SessionFor(BoardJobKind::kHistoryRead, test::LinkTo(*board)), 0, callbacks).outcome,
            HistoryOutcome::kDone);
  EXPECT_EQ(numbers, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
}

// The converter drops the connection when the write of register 0x25 is
// answered, while the board is in its setting mode: the job ends naming the
// dropped connection, and its last act, on a fresh connection, takes the
// board out of its setting mode without storing.
TEST(TcpLine, ConnectionDroppedMidWriteLeavesTheBoardOutOfSettingMode) {
  sim::SimOptions options;
  options.faults.target = 0x25;
  options.faults.times = 1;
  options.faults.hangupAtTarget = true;
  auto board = Converter(options);
  const ParameterResult write = RunParameterWrite(SessionFor(BoardJobKind::kParameterWrite, test::LinkTo(*board)), 0, kAfeOz3717, ParameterSet{});
  EXPECT_EQ(write.outcome, ParameterOutcome::kFailed);
  EXPECT_EQ(write.failure.error, TransactionError::kConnectionDropped);
  EXPECT_EQ(write.failure.reg, 0x25u);
  EXPECT_TRUE(board->HungUp());
  EXPECT_FALSE(board->SettingMode(0)) << "the board was left in its setting mode";
  {
    std::lock_guard lock(board->Bus().Mutex());
    EXPECT_EQ(board->Bus().Board(0)->storeCount, 0) << "nothing may be stored after a cut";
  }
  EXPECT_TRUE(IsPortFree());
  EXPECT_EQ(TransactionFailureText(write.failure, kLangEnglish),
            "register 0x25: the converter closed the network connection; check the converter and the network");
  for (Language lang : kAllLanguages) {
    EXPECT_NE(TransactionErrorText(TransactionError::kConnectionDropped, lang), "comm.error.connection_dropped");
  }
}

// The open failures a converter gives, each with its reason.
TEST(TcpLine, OpenFailuresNameTheirCause) {
  // A port nothing listens on: bind one, close it, use its number.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int closedPort = ntohs(address.sin_port);
  ::close(probe);

  struct Row {
    const char* name;
    std::string port;
    OpenError expected;
  };
  const Row rows[] = {
      {"NothingListens", "tcp://127.0.0.1:" + std::to_string(closedPort), OpenError::kRefused},
      {"HostUnknown", "tcp://no-such-converter.invalid:4001", OpenError::kHostNotFound},
      {"NoPortNumber", "tcp://127.0.0.1", OpenError::kBadPortText},
      {"NoBoardInThisProgram", "sim:nobody-here", OpenError::kNoSimulatedBoard},
  };
  for (const Row& row : rows) {
    LinkSettings link;
    link.portIndex = 0;
    link.portName = row.port;
    PortSession session;
    EXPECT_EQ(session.Open(link, 0), SessionOpen::kOpenFailed) << row.name;
    EXPECT_EQ(session.OpenFailure(), row.expected) << row.name;
    EXPECT_TRUE(IsPortFree()) << row.name;
  }
}

// A second client while one is served: the converter closes it at once,
// as a converter with its one connection does; the job names the drop.
TEST(TcpLine, ASecondClientIsTurnedAway) {
  auto board = Converter();
  auto* converter = dynamic_cast<sim::TcpSimulator*>(board.get());
  ASSERT_NE(converter, nullptr);
  PortSession first;
  ASSERT_EQ(first.Open(test::LinkTo(*board), 0), SessionOpen::kOpen);
  uint16_t value = 0;
  ASSERT_TRUE(ReadWord(first.Link(), 0, 0x10, value));  // the first one is served
  TcpTransport second("127.0.0.1", converter->Port());
  ASSERT_TRUE(second.Open(9600, 0));  // the connection is taken, then closed
  const TransactionResult read = ReadWord(second, 0, 0x10, value);
  EXPECT_EQ(read.error, TransactionError::kConnectionDropped);
  EXPECT_GE(converter->Refused(), 1);
}

// bmsctl reaches bmssim --tcp PORT through tcp://127.0.0.1:PORT.
TEST(TcpLine, BmsctlStatusAgainstBmssimTcp) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  ::close(probe);

  // bmssim prints its port text, then answers until it is stopped.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t sim = ::fork();
  if (sim == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(MT_BMSSIM_PATH, MT_BMSSIM_PATH, "--tcp", port.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') printed += c;
  ::close(out[0]);
  EXPECT_EQ(printed, "tcp://127.0.0.1:" + port);

  const auto status = test::RunBmsctl({"--port", "tcp://127.0.0.1:" + port, "--lang", "2", "status"});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_NE(status.out.find("Voltage:"), std::string::npos) << status.out;
  const auto json = test::RunBmsctl({"--port", "tcp://127.0.0.1:" + port, "--json", "status"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"readStatus\": 40"), std::string::npos) << json.out;
  ::kill(sim, SIGTERM);
  int waited = 0;
  ::waitpid(sim, &waited, 0);
  EXPECT_TRUE(WIFEXITED(waited) && WEXITSTATUS(waited) == 0);
}

// Port texts that name no line are refused before anything is opened, with
// the form to use.
TEST(TcpLine, BmsctlRefusesAMalformedPortText) {
  const auto r = test::RunBmsctl({"--port", "tcp://192.168.1.50", "--lang", "2", "status"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("names no TCP port: write tcp://host:port"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mt
