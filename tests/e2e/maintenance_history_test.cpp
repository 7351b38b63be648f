/*
 * Reads a simulated board's history log through ReadBoardHistory and through bmsctl, then checks
 * the records delivered, the progress reports, the register request count and the exported file.
 * ReadFrom feeds the three callbacks into a Read. The summary gives the announced count, each
 * record is both stored and added to a HistoryList, and progress values are collected in order.
 * Simulator options inject failed replies, renumbered records or a silent summary, so each way a
 * read can end is reached. Export files are GBK text with CR LF line ends, decoded back for
 * comparison.
 */
#include "core/maintenance/history_export.h"
#include "core/maintenance/history_log.h"

#include <fstream>
#include <sstream>

#include "core/comm/board_job.h"
#include "core/text/catalogue.h"
#include "core/text/gbk.h"
#include "e2e/maintenance_support.h"

namespace mt {
namespace {

// Collects what one history read delivers. count is only set by the summary callback and stays 0
// if no summary arrives. list.recordCount is set from the count passed with each record instead.
struct Read {
  HistoryOutcome status = HistoryOutcome::kCancelled;
  uint16_t count = 0;  // the summary's
  std::vector<HistoryRecord> records;
  HistoryList list;
  std::vector<int> progress;
};

// The read as the history page and bmsctl run it.
Read ReadFrom(sim::PtySimulator& board) {
  Read r;
  HistoryCallbacks callbacks;
  callbacks.summary = [&r](uint16_t count) { r.count = count; };
  callbacks.record = [&r](HistoryRecord record, uint16_t count) {
    r.records.push_back(record);  // kept as delivered: each its own copy
    r.list.recordCount = count;
    r.list.Add(record);
  };
  callbacks.progress = [&r](int percent) { r.progress.push_back(percent); };
  // Only the outcome of the read's result is kept; everything else reaches Read through the
  // callbacks.
  r.status = ReadBoardHistory(SessionFor(BoardJobKind::kHistoryRead, test::LinkTo(board)), 0, callbacks).outcome;
  return r;
}

// With 12 records the bus sees 13 register requests: one for the summary and one per record. Each
// record's extra[0] holds its index, so a record whose storage a later one reused would show the
// wrong value. The third progress report is 8, which is 100 / 12 rounded down.
TEST(HistoryE2e, ReadsEveryRecordAsItsOwnCopy) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 12;
  auto board = test::StartBoard(options);
  const Read r = ReadFrom(*board);
  EXPECT_EQ(r.status, HistoryOutcome::kDone);
  ASSERT_EQ(r.records.size(), 12u);
  for (size_t i = 0; i < r.records.size(); ++i) {
    EXPECT_EQ(r.records[i].number, i);
    EXPECT_EQ(r.records[i].extra[0], i) << "record " << i << " was overwritten";
  }
  EXPECT_EQ(r.list.rows[0][1], "2023-11-20 10:05:09");
  // Without a language given, the list's type column comes out in Chinese.
  EXPECT_EQ(r.list.rows[0][2], "开始充电");
  EXPECT_EQ(r.progress.front(), 0);
  EXPECT_EQ(r.progress.back(), 100);
  EXPECT_EQ(r.progress[2], 8);  // record 1 of 12
  EXPECT_EQ(board->Bus().RegisterRequests(), 13);
}

// A board started without historyRecords has an empty log. The summary reports 0 and the read
// still ends kDone. HistoryReadMessage picks the no-records text from that zero count.
TEST(HistoryE2e, EmptyLog) {
  auto board = test::StartBoard();
  const Read r = ReadFrom(*board);
  EXPECT_EQ(r.status, HistoryOutcome::kDone);
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.records.empty());
  EXPECT_EQ(Tr(HistoryReadMessage({r.status}, r.count).textKey, kLangEnglish), "The board holds no records.");
}

// requests counts the summary request plus every record request, and each failed read costs three.
// In the first case, one summary request and five failed reads of record 0 (15) are followed by
// records 0 to 3 in 4 requests, ending kDone with 4 records. In the second, records 0 and 1 take 2
// requests, then six failed reads at index 2 (18) end the read kFailed. A record numbered 4, the
// count, ends the read as complete and keeps the records before it.
TEST(HistoryE2e, BadInputEndsWithTheRightStatus) {
  struct Case {
    const char* name;
    int failAt, failReplies;  // error replies at that record index (3 per failed read)
    int renumberAt, renumberTo;
    HistoryOutcome status;
    size_t records;
    int requests;
  } cases[] = {
      {"five failed reads in a row are retried at the same index", 0, 15, -1, 0, HistoryOutcome::kDone, 4, 1 + 15 + 4},
      {"the sixth failed read ends the read", 2, 18, -1, 0, HistoryOutcome::kFailed, 2, 1 + 2 + 18},
      {"a number beyond the count ends the read as complete", -1, 0, 2, 4, HistoryOutcome::kDone, 2, 1 + 3},
      {"a number equal to the count ends it too", -1, 0, 0, 4, HistoryOutcome::kDone, 0, 1 + 1},
  };
  for (const auto& c : cases) {
    sim::SimOptions options;
    options.maintenance.historyRecords = 4;
    options.maintenance.historyFailAt = c.failAt;
    options.maintenance.historyFailReplies = c.failReplies;
    options.maintenance.historyRenumberAt = c.renumberAt;
    options.maintenance.historyRenumberTo = c.renumberTo;
    auto board = test::StartBoard(options);
    const Read r = ReadFrom(*board);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.records.size(), c.records) << c.name;
    EXPECT_EQ(board->Bus().RegisterRequests(), c.requests) << c.name;
    // The port must be free again after every outcome, failures included, before the next case
    // opens it.
    EXPECT_TRUE(IsPortFree()) << c.name;
  }
}

// Rows are placed by record number, not by arrival order, and the shown number is one more than
// the record's: number 0 is shown as 1.
TEST(HistoryE2e, OutOfOrderNumbersGoToTheirRows) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 3;
  options.maintenance.historyRenumberAt = 2;
  options.maintenance.historyRenumberTo = 0;
  auto board = test::StartBoard(options);
  const Read r = ReadFrom(*board);
  EXPECT_EQ(r.status, HistoryOutcome::kDone);
  ASSERT_EQ(r.list.rows.size(), 3u);
  EXPECT_EQ(r.list.rows[0][0], "1");
  EXPECT_EQ(r.list.rows[0][2], "停止充放电") << "the third record, numbered 0, goes first";
}

// Every summary read fails, so five reads of three attempts make 15 requests and no record is ever
// requested.
TEST(HistoryE2e, SummaryErrorsAreTriedFiveTimes) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 4;
  options.faults.errorRegister = kRegHistorySummary;
  auto board = test::StartBoard(options);
  const Read r = ReadFrom(*board);
  EXPECT_EQ(r.status, HistoryOutcome::kFailed);
  EXPECT_EQ(board->Bus().RegisterRequests(), 5 * 3);
  EXPECT_EQ(Tr(HistoryReadMessage({r.status}, r.count).textKey, kLangEnglish), "Reading the records failed. Check the connection and try again.");
}

TEST(HistoryE2e, SummaryThatNeverAnswers) {
  // Five summary reads of three attempts, each waiting its full 2 s: about 32 s.
  sim::SimOptions options;
  options.maintenance.historyRecords = 4;
  options.maintenance.historySilentSummary = true;
  auto board = test::StartBoard(options);
  const Read r = ReadFrom(*board);
  EXPECT_EQ(r.status, HistoryOutcome::kFailed);
  EXPECT_TRUE(r.records.empty());
  // The same 15 requests as in the error case: a silent summary is retried as often as a failing
  // one.
  EXPECT_EQ(board->Bus().RegisterRequests(), 15);
}

// Sets the clock and clears the log over one open port, then reads the log again through ReadFrom.
// The clock frame's leading 0x06 matches the six bytes after it, and the whole frame is pinned
// byte for byte. A 1999 time is refused with the pc_year text key.
TEST(HistoryE2e, ClearAndClock) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 4;
  auto board = test::StartBoard(options);
  SerialPort port;
  test::OpenOn(port, *board);
  const SettingsResult clock = SetBoardClock(port, 0, {2023, 11, 20, 10, 5, 9});
  EXPECT_EQ(Tr(SettingsMessage(SettingsJob::kSetClock, clock).textKey, kLangEnglish),
            "The board's clock is set to this computer's time.");
  {
    std::lock_guard lock(board->Bus().Mutex());
    const auto& b = *board->Bus().Board(0);
    EXPECT_EQ(b.writes.back().first, kRegBoardClock);
    EXPECT_EQ(b.writes.back().second, (std::vector<uint8_t>{0x06, 0x09, 0x05, 0x90, 0x20, 0x11, 0x23}));
  }
  const SettingsResult refused = SetBoardClock(port, 0, {1999, 1, 1, 0, 0, 0});
  EXPECT_EQ(refused.outcome, SettingsOutcome::kRefused);
  EXPECT_STREQ(SettingsMessage(SettingsJob::kSetClock, refused).textKey, "history.clock.pc_year");
  const SettingsResult clear = ClearHistory(port, 0);
  EXPECT_EQ(Tr(SettingsMessage(SettingsJob::kClearHistory, clear).textKey, kLangEnglish), "The board's records are cleared.");
  EXPECT_EQ(test::WordWritesOf(*board).back(), (std::pair<int, int>{kRegHistoryClear, 0x5AA5}));
  // Closed first, because ReadFrom reaches the board through its own link rather than this port.
  port.Close();
  const Read after = ReadFrom(*board);
  EXPECT_EQ(after.status, HistoryOutcome::kDone);
  EXPECT_EQ(after.count, 0);
}

// The lines of an export file, converted back from GBK, without their CR LF.
std::vector<std::string> ExportLines(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string utf8 = GbkToUtf8(bytes.str());
  std::vector<std::string> lines;
  // A last piece without CR LF is dropped, so only complete lines are returned.
  for (size_t at = 0, end; (end = utf8.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(utf8.substr(at, end - at));
  }
  return lines;
}

// The summary announces 3 records, but none arrives. Either six failed reads of record 0 (18 error
// replies) end the read as failed with exit code 1, or record 0 carries number 3 and the read ends
// complete with exit code 0. Both ways, the file holds the header and three rows of a lone T with
// fifteen tabs. No no-records message appears, because the count is 3.
TEST(HistoryCli, ExportKeepsTheSummaryCountWhenNoRecordArrives) {
  struct Case {
    const char* name;
    int renumberAt;   // the first record carries a number at the count: the read ends complete
    int failReplies;  // or every read of the first record fails: the read fails
    int exitCode;
  } cases[] = {
      {"six failed reads of the first record", -1, 18, 1},
      {"the first record numbered at the count", 0, 0, 0},
  };
  for (const auto& c : cases) {
    sim::SimOptions options;
    options.maintenance.historyRecords = 3;
    // failAt -1 means no failure is injected.
    options.maintenance.historyFailAt = c.failReplies ? 0 : -1;
    options.maintenance.historyFailReplies = c.failReplies;
    options.maintenance.historyRenumberAt = c.renumberAt;
    options.maintenance.historyRenumberTo = 3;
    auto board = test::StartBoard(options);
    test::TempDir dir;
    const std::string file = dir.File("history.xls");
    auto read = test::RunBmsctl({"--port", board->SlavePath(), "history", "read", "-o", file});
    EXPECT_EQ(read.exitCode, c.exitCode) << c.name << ": " << read.err;
    EXPECT_EQ(read.err.find("There are no records"), std::string::npos) << c.name << ": the count of the read is 3";
    const std::vector<std::string> lines = ExportLines(file);
    ASSERT_EQ(lines.size(), 1u + 3u) << c.name;
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "T\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t") << c.name;
    EXPECT_TRUE(IsPortFree()) << c.name;
  }
}

TEST(HistoryCli, ReadShowsTheListAndExportsIt) {
  sim::SimOptions options;
  options.maintenance.historyRecords = 9;
  options.maintenance.historyFailAt = 5;
  // Records 0 to 4 arrive, then six failed reads at index 5 end the read with exit code 1. The
  // file still gets a line for each of the nine records.
  options.maintenance.historyFailReplies = 18;  // fails part-way after five records
  auto board = test::StartBoard(options);
  test::TempDir dir;
  const std::string file = dir.File("history.xls");
  auto read = test::RunBmsctl({"--port", board->SlavePath(), "--lang", "2", "history", "read", "-o", file});
  EXPECT_EQ(read.exitCode, 1);
  EXPECT_NE(read.err.find("Reading the records failed."), std::string::npos) << read.err;
  EXPECT_EQ(read.out.substr(0, read.out.find('\n')),
            "No.\tTime\tType\tVoltage(V)\tCurrent(A)\tRemaining\tFCC\tMax cell\tMax no.\tMin cell\tMin no.\tMax temp\t"
            "Min temp\tAir temp\tPCB temp\tMOSFETs");
  EXPECT_NE(read.out.find("4\t2023-11-20 10:08:09\tProtection released\t"), std::string::npos) << read.out;
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string utf8 = GbkToUtf8(bytes.str());
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = utf8.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(utf8.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 1u + 9u) << "a line for every record of the count";
  // The file's header is its format: the same Chinese line in the English
  // interface; the rows are the list's texts.
  EXPECT_EQ(lines[0].rfind("时间\t保存类型\t总电压(V)\t", 0), 0u) << "the file's own header: " << lines[0];
  EXPECT_EQ(lines[1].rfind("T2023-11-20 10:05:09\tCharge start\t53.12\t", 0), 0u) << lines[1];
  // The last record never arrived: its line is the leading T and empty columns.
  EXPECT_EQ(lines[9], "T\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t");

  auto clear = test::RunBmsctl({"--port", board->SlavePath(), "history", "clear"});
  EXPECT_EQ(clear.exitCode, 0) << clear.err;
  EXPECT_EQ(clear.out, "The board's records are cleared.\n");
  // After the clear, the read exits 0 even with the log empty, reports no records on stderr and
  // gives its status in the JSON.
  auto empty = test::RunBmsctl({"--port", board->SlavePath(), "--json", "history", "read", "-o", file});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_NE(empty.out.find("\"status\": 3"), std::string::npos) << empty.out;
  EXPECT_NE(empty.err.find("There are no records"), std::string::npos) << empty.err;
  // clock set takes the computer's time; only the message is checked here.
  auto clock = test::RunBmsctl({"--port", board->SlavePath(), "clock", "set"});
  EXPECT_EQ(clock.exitCode, 0) << clock.err;
  EXPECT_EQ(clock.out, "The board's clock is set to this computer's time.\n");
}

}  // namespace
}  // namespace mt
