/*
 * Builds each UTF-8 header and data line from a PackStatus, turns both to GBK and queues them in
 * LiveLog. LiveLog writes the queued rows in order to the current file and moves to the next
 * numbered file when one is full. rowCounter_ counts the lines in the current file, header
 * included; zero means the next row opens with a header. Start sets the folder and name that every
 * path is built from.
 */
#include "core/monitoring/live_log.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "core/files/native_path.h"
#include "core/text/gbk.h"

namespace mt {
namespace {

// The header line's fixed columns, before and after the cell columns and
// after the probe columns. The same in every interface language; each
// literal carries its closing tab.
constexpr std::string_view kHeadBeforeCells[] = {
    "日期(date)\t时间(time))\t",
    "总电压(voltage)\t",
    "电流(current)\t",
};
constexpr std::string_view kHeadAfterCells[] = {
    "平均电压(avg cell)V)\t",  "最高电压(max_cell)V)\t", "最低电压(min_cell)V\t",
    "RSOC\t",                  "剩余容量(remaincap)AH)\t", "标容量称(fcc)Ah)\t",
    "循环次数(cycle))\t",
};
constexpr std::string_view kHeadAfterProbes[] = {
    "充电MOS状态(C_FET))\t",
    "放电MOS状态(D_FET))\t",
    "ProtectStatus\t",
    "BalanceStatus\t",
};

// The protection column: the name of every set bit, bit 0 first.
constexpr std::string_view kProtectionNames[16] = {
    "单体过压-", "单体欠压-", "整体过压-", "整体欠压-", "充电高温-", "充电低温-", "放电高温-", "放电低温-",
    "充电过流-", "放电过流-", "短路保护-", "afe错误-",  "软件锁定-", "环境高温-", "环境低温-", "pcb高温-",
};

constexpr std::string_view kLineEnd = "\r\n";

template <typename... Args>
void AppendF(std::string& out, const char* format, Args... args) {
  // Output longer than 63 characters is cut to fit; an snprintf error appends nothing.
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string DefaultLogFileName(const std::tm& date) {
  std::string name = "记录数据";
  // tm_year 124, tm_mon 2 and tm_mday 6 give "20240306" before ".xls".
  AppendF(name, "%04d%02d%02d.xls", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
  return name;
}

std::string LogHeaderLine(const PackStatus& status) {
  std::string line;
  for (auto text : kHeadBeforeCells) line += text;
  for (size_t i = 1; i <= ShownCells(status); ++i) AppendF(line, "Cell%d\t", static_cast<int>(i));
  for (auto text : kHeadAfterCells) line += text;
  // Probes are capped at kMaxProbes here and in LogDataLine, so header and data columns match.
  for (size_t i = 1; i <= status.ntcCount && i <= kMaxProbes; ++i) {
    line += "温度C(temp)";
    AppendF(line, "%d\t", static_cast<int>(i));
  }
  for (auto text : kHeadAfterProbes) line += text;
  return line;
}

std::string LogDataLine(const PackStatus& s, const std::tm& now) {
  std::string line;
  AppendF(line, "%04d-%02d-%02d\t%02d:%02d:%02d\t", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
          now.tm_min, now.tm_sec);
  AppendF(line, "%0.2f\t", PackVolts(s.totalVoltage));
  const unsigned current = s.current & 0xFFFF;
  // The 16-bit current in hundredths of an amp is two's complement: 0xFFF6 is 65526, 65536 minus
  // that is 10, printed "-0.10".
  if (current & 0x8000) {
    AppendF(line, "-%0.2f\t", (65536 - current) * 0.01);
  } else {
    AppendF(line, "%0.2f\t", current * 0.01);
  }
  const size_t n = ShownCells(s);
  unsigned sum = 0;
  uint16_t highest = 0, lowest = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t mv = s.cellVoltage[i];
    AppendF(line, "%0.3f\t", CellVolts(mv));
    sum += mv;
    if (i == 0 || mv > highest) highest = mv;
    if (i == 0 || mv < lowest) lowest = mv;
  }
  // With no cells there is no mean; the three columns read 0.000.
  const unsigned average = n ? sum / static_cast<unsigned>(n) : 0;
  // sum / n truncates to whole millivolts: cells of 3301 and 3302 sum to 6603 and average 3301.
  AppendF(line, "%0.3f\t", average * 0.001);
  AppendF(line, "%0.3f\t", CellVolts(highest));
  AppendF(line, "%0.3f\t", CellVolts(lowest));
  AppendF(line, "%d\t", static_cast<int>(s.rsoc));
  AppendF(line, "%d\t", CapacityMah(s.remainingCapacity));
  AppendF(line, "%d\t", CapacityMah(s.nominalCapacity));
  AppendF(line, "%d\t", static_cast<int>(s.cycleCount & 0xFFFF));
  for (size_t i = 0; i < s.ntcCount && i < kMaxProbes; ++i) AppendF(line, "%0.1f\t", Celsius(s.ntcTemperature[i]));
  line += (s.fetStatus & 0x01) ? "ON\t" : "OFF\t";
  line += (s.fetStatus & 0x02) ? "ON\t" : "OFF\t";
  // Names follow one another with no separator, bit 0 first; with no bit set the field is empty.
  for (int bit = 0; bit < 16; ++bit) {
    if ((s.protectionStatus >> bit) & 1) line += kProtectionNames[bit];
  }
  line += '\t';
  // Lowercase hex without a prefix.
  AppendF(line, "%x\t", static_cast<unsigned>(s.balanceStatus));
  return line;
}

std::span<const std::string_view, 16> LogProtectionNames() { return kProtectionNames; }

std::string LiveLog::CurrentPath() const {
  std::string dir = directory_;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // Index 0 is the chosen name; index 2 gives "<dir>/2#-<name>".
  if (fileIndex_ == 0) return dir + fileName_;
  return dir + std::to_string(fileIndex_) + "#-" + fileName_;
}

bool LiveLog::Start(const std::string& directory, const std::string& fileName, bool truncate) {
  directory_ = directory;
  fileName_ = fileName;
  rowCounter_ = 0;
  fileIndex_ = 0;
  rowsWritten_ = 0;
  waiting_.clear();
  // "ab" creates a missing file without cutting an existing one; either way rowCounter_ is 0, so
  // the first row writes a header.
  std::FILE* file = OpenFile(CurrentPath(), truncate ? "wb" : "ab");
  if (!file) return false;
  return std::fclose(file) == 0;
}

LogAppendResult LiveLog::AppendLogRow(const PackStatus& status) { return AppendLogRow(status, LocalNow()); }

LogAppendResult LiveLog::AppendLogRow(const PackStatus& status, const std::tm& now) {
  // The row is made now, with this record's counts and time; it may have to
  // wait for its file.
  bool dropped = false;
  // The oldest row goes before the new one is queued, so the queue never holds more than
  // kMaxWaitingRows.
  if (waiting_.size() >= kMaxWaitingRows) {
    waiting_.pop_front();
    dropped = true;
  }
  // Each row keeps the header for its own counts, used only if it turns out to be the first row of
  // a file.
  waiting_.push_back({Utf8ToGbk(std::string(LogHeaderLine(status)) + std::string(kLineEnd)),
                      Utf8ToGbk(LogDataLine(status, now) + std::string(kLineEnd))});
  const LogAppendResult notWritten = dropped ? LogAppendResult::kDropped : LogAppendResult::kKept;

  // Every row goes where it would have gone had every file opened: a full
  // file (header and 14400 rows) is followed by the next one.
  std::FILE* file = nullptr;
  std::string openPath;
  while (!waiting_.empty()) {
    // A header plus 14400 rows brings the counter to 14401, so the next row moves to the next
    // index.
    if (rowCounter_ > static_cast<int>(kRowsPerFile)) {
      rowCounter_ = 0;
      ++fileIndex_;
    }
    const std::string path = CurrentPath();
    if (file && path != openPath) {
      std::fclose(file);
      file = nullptr;
    }
    if (!file) {
      file = OpenFile(path, "ab");
      // The failed row and any after it stay queued; the result is kKept or kDropped even when
      // earlier queued rows were written in this call. When an opened file is found empty while
      // the counter is not zero, the counter restarts so a header comes first.
      if (!file) return notWritten;
      openPath = path;
      // A file that was removed and made again while rows were written to it
      // starts over with a header, so its columns stay labelled.
      if (rowCounter_ != 0 && std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0) rowCounter_ = 0;
    }
    const Row& row = waiting_.front();
    if (rowCounter_ == 0) {
      // On failure the counter stays 0, so the header is tried again with this row next time.
      if (std::fwrite(row.header.data(), 1, row.header.size(), file) != row.header.size()) break;
      ++rowCounter_;
    }
    // Flushed per row so a write error shows up at the row that caused it; the row then stays
    // queued.
    if (std::fwrite(row.line.data(), 1, row.line.size(), file) != row.line.size() || std::fflush(file) != 0) break;
    ++rowCounter_;
    ++rowsWritten_;
    waiting_.pop_front();
  }
  // A failed close is also reported as not written, though the rows have left the queue.
  const bool closed = file == nullptr || std::fclose(file) == 0;
  if (!waiting_.empty() || !closed) return notWritten;
  return dropped ? LogAppendResult::kDropped : LogAppendResult::kWritten;
}

}  // namespace mt
