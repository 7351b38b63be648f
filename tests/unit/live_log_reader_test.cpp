// Reading live-data logs back for the trend charts, on files the tool's own
// LiveLog writes: every value exact, follow-on files joined in order, and
// rows that do not read as the tool writes them counted, skipped and found
// again by file and line, never stopping the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/monitoring/live_log.h"
#include "core/monitoring/live_log_reader.h"
#include "core/text/gbk.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

namespace fs = std::filesystem;

std::tm Clock(int64_t secondsAfterStart) {
  std::tm t{};
  t.tm_year = 2023 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 6;
  t.tm_hour = 9;
  t.tm_sec = static_cast<int>(secondsAfterStart);
  t.tm_isdst = -1;
  std::mktime(&t);  // normalised: minutes, hours and days carried
  return t;
}

int64_t EpochMs(std::tm t) {
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t)) * 1000;
}

// Reading i of a pack whose values all move, and whose protection trips now and then.
PackStatus Reading(int64_t i, int cells = 16, int probes = 4) {
  PackStatus s;
  s.cellCount = static_cast<uint8_t>(cells);
  for (int c = 0; c < cells; ++c) s.cellVoltage[static_cast<size_t>(c)] = static_cast<uint16_t>(3200 + (i * 7 + c * 13) % 300);
  s.ntcCount = static_cast<uint8_t>(probes);
  for (int p = 0; p < probes; ++p) s.ntcTemperature[static_cast<size_t>(p)] = static_cast<uint16_t>(2631 + (i + p * 50) % 700);
  s.current = static_cast<uint16_t>(static_cast<int16_t>((i % 400) * 25 - 5000));
  s.totalVoltage = static_cast<uint32_t>(5000 + i % 400);
  s.rsoc = static_cast<uint8_t>(i % 101);
  s.remainingCapacity = 7500;
  s.nominalCapacity = 10000;
  s.cycleCount = 12;
  s.fetStatus = static_cast<uint8_t>(i % 4);
  s.protectionStatus = (i % 50 >= 45) ? 0x0101 : 0;
  s.balanceStatus = static_cast<uint32_t>(i);
  s.alarmStatus = 0x0001;  // not in the log
  return s;
}

std::string WriteLog(const test::TempDir& dir, const std::string& name, int64_t rows, int cells = 16, int probes = 4) {
  LiveLog log;
  EXPECT_TRUE(log.Start(dir.Path(), name));
  for (int64_t i = 0; i < rows; ++i) EXPECT_EQ(log.AppendLogRow(Reading(i, cells, probes), Clock(i)), LogAppendResult::kWritten);
  return dir.File(name);
}

void ExpectReading(const TrendRecord& r, int64_t i, int cells = 16, int probes = 4) {
  const TrendRecord want = TrendRecordFromStatus(Reading(i, cells, probes), EpochMs(Clock(i)));
  ASSERT_EQ(r.timeMs, want.timeMs) << "row " << i;
  EXPECT_EQ(r.cellCount, want.cellCount) << "row " << i;
  EXPECT_EQ(r.cellMv, want.cellMv) << "row " << i;
  EXPECT_EQ(r.probeCount, want.probeCount) << "row " << i;
  EXPECT_EQ(r.probeDeciC, want.probeDeciC) << "row " << i;
  EXPECT_EQ(r.currentCentiA, want.currentCentiA) << "row " << i;
  EXPECT_EQ(r.packCentiV, want.packCentiV) << "row " << i;
  EXPECT_EQ(r.soc, want.soc) << "row " << i;
  EXPECT_EQ(r.fet, want.fet) << "row " << i;
  EXPECT_EQ(r.protection, want.protection) << "row " << i;
  EXPECT_EQ(r.presence, 0) << "a log has no ambient, board or alarm columns";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(LiveLogReader, ReadsBackEveryValueLiveLogWrote) {
  test::TempDir dir;
  const std::string path = WriteLog(dir, "记录数据20230306.xls", 120);
  TrendModel model;
  LogReadReport report;
  ASSERT_EQ(ReadLiveLog(path, model, report), LogReadOutcome::kRead);
  EXPECT_EQ(report.files, std::vector<std::string>{path});
  EXPECT_EQ(report.rows, 120u);
  EXPECT_EQ(report.brokenRows, 0u);
  ASSERT_EQ(model.Size(), 120u);
  for (int64_t i = 0; i < 120; ++i) ExpectReading(model.At(static_cast<size_t>(i)), i);
  // The protection switches of the log (bits 0 and 8 on at 45, off at 50, ...).
  ASSERT_FALSE(model.Events().empty());
  EXPECT_EQ(model.Events().front(), (TrendEvent{EpochMs(Clock(45)), TrendEventSource::kProtection, 0, true}));
  EXPECT_EQ(model.Events().size(), 8u);  // two bits, on at 45 and 95, off at 50 and 100
}

TEST(LiveLogReader, JoinsFollowOnFilesInOrder) {
  test::TempDir dir;
  const int64_t rows = LiveLog::kRowsPerFile * 2 + 100;  // two full files and a third
  const std::string path = WriteLog(dir, "pack.xls", rows, 32, 8);
  ASSERT_TRUE(fs::exists(dir.File("2#-pack.xls")));
  EXPECT_EQ(LiveLogFiles(path),
            (std::vector<std::string>{path, dir.File("1#-pack.xls"), dir.File("2#-pack.xls")}));
  TrendModel model;
  LogReadReport report;
  ASSERT_EQ(ReadLiveLog(path, model, report), LogReadOutcome::kRead);
  EXPECT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.rows, static_cast<size_t>(rows));
  EXPECT_EQ(report.brokenRows, 0u);
  EXPECT_EQ(report.leftOut, 0u);
  ASSERT_EQ(model.Size(), static_cast<size_t>(rows));
  for (int64_t i : {int64_t{0}, int64_t{14399}, int64_t{14400}, int64_t{28800}, rows - 1})
    ExpectReading(model.At(static_cast<size_t>(i)), i, 32, 8);

  // A follow-on file chosen itself reads from there on.
  ASSERT_EQ(ReadLiveLog(dir.File("1#-pack.xls"), model, report), LogReadOutcome::kRead);
  EXPECT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.rows, static_cast<size_t>(rows) - LiveLog::kRowsPerFile);
  ExpectReading(model.At(0), LiveLog::kRowsPerFile, 32, 8);
}

struct BrokenRowCase {
  const char* name;
  // Turns a good data line (GBK, without its line end) into a broken one.
  std::string (*breakRow)(const std::string& line);
};

std::string ReplaceField(const std::string& line, size_t field, const std::string& with) {
  size_t start = 0;
  for (size_t f = 0; f < field; ++f) start = line.find('\t', start) + 1;
  const size_t end = line.find('\t', start);
  return line.substr(0, start) + with + line.substr(end);
}

const BrokenRowCase kBrokenRows[] = {
    {"cut short", [](const std::string& l) { return l.substr(0, l.size() / 2); }},
    {"a letter in a cell voltage", [](const std::string& l) { return ReplaceField(l, 5, "3.3x1"); }},
    {"a cell voltage without its decimals", [](const std::string& l) { return ReplaceField(l, 5, "3"); }},
    {"a date that does not exist", [](const std::string& l) { return ReplaceField(l, 0, "2023-02-30"); }},
    {"a time out of range", [](const std::string& l) { return ReplaceField(l, 1, "25:00:00"); }},
    {"an unknown protection name", [](const std::string& l) { return ReplaceField(l, 33, "xyz-"); }},
    {"a MOSFET state that is neither ON nor OFF", [](const std::string& l) { return ReplaceField(l, 31, "on"); }},
    {"balance that is not hexadecimal", [](const std::string& l) { return ReplaceField(l, 34, "zz"); }},
    {"a current beyond 16 bits", [](const std::string& l) { return ReplaceField(l, 3, "-99999.00"); }},
    {"one field too many", [](const std::string& l) { return l + "extra\t"; }},
    {"binary junk", [](const std::string&) { return std::string("\x01\xff\xfe\t\t\x80", 6); }},
    {"a lone tab", [](const std::string&) { return std::string("\t"); }},
};

TEST(LiveLogReader, BrokenRowsAreCountedAndSkipped) {
  for (const BrokenRowCase& c : kBrokenRows) {
    test::TempDir dir;
    const std::string path = WriteLog(dir, "log.xls", 10);
    std::string bytes = ReadAll(path);
    // Line 5 of the file is data row 3 (the header is line 1).
    size_t start = 0;
    for (int line = 1; line < 5; ++line) start = bytes.find("\r\n", start) + 2;
    const size_t end = bytes.find("\r\n", start);
    bytes = bytes.substr(0, start) + c.breakRow(bytes.substr(start, end - start)) + bytes.substr(end);
    WriteAll(path, bytes);

    TrendModel model;
    LogReadReport report;
    ASSERT_EQ(ReadLiveLog(path, model, report), LogReadOutcome::kRead) << c.name;
    EXPECT_EQ(report.brokenRows, 1u) << c.name;
    EXPECT_EQ(report.rows, 9u) << c.name;
    ASSERT_EQ(report.firstBroken.size(), 1u) << c.name;
    EXPECT_EQ(report.firstBroken[0].file, "log.xls") << c.name;
    EXPECT_EQ(report.firstBroken[0].line, 5u) << c.name;
    ASSERT_EQ(model.Size(), 9u) << c.name;
    ExpectReading(model.At(2), 2);
    ExpectReading(model.At(3), 4);
  }
}

TEST(LiveLogReader, RowsThatDoNotMatchTheirHeaderAreBroken) {
  // The pack changed its cell count while logging: LiveLog writes the new
  // rows under the old header; they cannot be read against it.
  test::TempDir dir;
  LiveLog log;
  ASSERT_TRUE(log.Start(dir.Path(), "log.xls"));
  for (int64_t i = 0; i < 5; ++i) ASSERT_EQ(log.AppendLogRow(Reading(i), Clock(i)), LogAppendResult::kWritten);
  for (int64_t i = 5; i < 8; ++i) ASSERT_EQ(log.AppendLogRow(Reading(i, 15), Clock(i)), LogAppendResult::kWritten);
  TrendModel model;
  LogReadReport report;
  ASSERT_EQ(ReadLiveLog(dir.File("log.xls"), model, report), LogReadOutcome::kRead);
  EXPECT_EQ(report.rows, 5u);
  EXPECT_EQ(report.brokenRows, 3u);
  EXPECT_EQ(report.firstBroken.front().line, 7u);
}

TEST(LiveLogReader, AFollowOnFileFromAnEarlierRunKeepsItsOwnRowsReadable) {
  test::TempDir dir;
  // An earlier run left "1#-log.xls" with something of its own; this run's
  // rows follow it under a header of their own.
  WriteAll(dir.File("1#-log.xls"), "earlier run\r\n");
  const int64_t rows = LiveLog::kRowsPerFile + 3;
  WriteLog(dir, "log.xls", rows);
  TrendModel model;
  LogReadReport report;
  ASSERT_EQ(ReadLiveLog(dir.File("log.xls"), model, report), LogReadOutcome::kRead);
  EXPECT_EQ(report.rows, static_cast<size_t>(rows));
  EXPECT_EQ(report.brokenRows, 1u);
  EXPECT_EQ(report.firstBroken.front().file, "1#-log.xls");
  EXPECT_EQ(report.firstBroken.front().line, 1u);
  ExpectReading(model.Latest(), rows - 1);
}

TEST(LiveLogReader, WhatIsNotALogIsTold) {
  test::TempDir dir;
  TrendModel model;
  LogReadReport report;
  EXPECT_EQ(ReadLiveLog(dir.File("missing.xls"), model, report), LogReadOutcome::kCannotOpen);
  EXPECT_FALSE(report.error.empty());
  WriteAll(dir.File("other.xls"), Utf8ToGbk("序号\t时间\t内容\t\r\n1\t2\t3\t\r\n"));
  EXPECT_EQ(ReadLiveLog(dir.File("other.xls"), model, report), LogReadOutcome::kNotALiveLog);
  WriteAll(dir.File("empty.xls"), "");
  ASSERT_EQ(ReadLiveLog(dir.File("empty.xls"), model, report), LogReadOutcome::kRead);
  EXPECT_EQ(report.rows, 0u);
  EXPECT_TRUE(model.Empty());
  // A header alone: a log with no rows yet.
  WriteAll(dir.File("header.xls"), Utf8ToGbk(LogHeaderLine(Reading(0))) + "\r\n");
  ASSERT_EQ(ReadLiveLog(dir.File("header.xls"), model, report), LogReadOutcome::kRead);
  EXPECT_EQ(report.rows, 0u);
}

}  // namespace
}  // namespace mt
