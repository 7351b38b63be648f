// ============================================================================
// TEMPORARY STUB on branch `app` ONLY: the live data log writer is being
// written on branch `mon`. This minimal version lets the desktop app link and
// its tests run. When merging, take the `mon` version of this file and drop
// this one.
// ============================================================================
#include "core/monitoring/live_log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/text/gbk.h"

namespace mt {
namespace {

constexpr const char* kProtectionNames[16] = {"单体过压-", "单体欠压-", "整体过压-", "整体欠压-",
                                              "充电高温-", "充电低温-", "放电高温-", "放电低温-",
                                              "充电过流-", "放电过流-", "短路保护-", "afe错误-",
                                              "软件锁定-", "环境高温-", "环境低温-", "pcb高温-"};

std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string DefaultLogFileName(const std::tm& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.tm_year + 1900, d.tm_mon + 1, d.tm_mday);
  return std::string("记录数据") + text + ".xls";
}

std::string LogHeaderLine(const PackStatus& s) {
  std::string h = "日期(date)\t时间(time))\t总电压(voltage)\t电流(current)\t";
  for (size_t i = 1; i <= ShownCells(s); ++i) h += "Cell" + std::to_string(i) + "\t";
  h += "平均电压(avg cell)V)\t最高电压(max_cell)V)\t最低电压(min_cell)V\tRSOC\t剩余容量(remaincap)AH)\t"
       "标容量称(fcc)Ah)\t循环次数(cycle))\t";
  for (size_t i = 1; i <= s.ntcCount; ++i) h += "温度C(temp)" + std::to_string(i) + "\t";
  h += "充电MOS状态(C_FET))\t放电MOS状态(D_FET))\tProtectStatus\tBalanceStatus\t";
  return h;
}

std::string LogDataLine(const PackStatus& s, const std::tm& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d\t%02d:%02d:%02d\t", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string line = stamp;
  line += Printf("%0.2f\t", PackVolts(s.totalVoltage));
  const unsigned current = s.current & 0xFFFF;
  line += current & 0x8000 ? Printf("-%0.2f\t", (65536 - current) * 0.01) : Printf("%0.2f\t", current * 0.01);
  const size_t n = ShownCells(s);
  unsigned sum = 0, high = 0, low = n ? 0xFFFF : 0;
  for (size_t i = 0; i < n; ++i) {
    line += Printf("%0.3f\t", s.cellVoltage[i] * 0.001);
    sum += s.cellVoltage[i];
    high = std::max<unsigned>(high, s.cellVoltage[i]);
    low = std::min<unsigned>(low, s.cellVoltage[i]);
  }
  line += Printf("%0.3f\t", n ? static_cast<double>(sum / static_cast<unsigned>(n)) * 0.001 : 0.0);
  line += Printf("%0.3f\t", high * 0.001) + Printf("%0.3f\t", low * 0.001);
  line += std::to_string(s.rsoc) + "\t" + std::to_string(CapacityMah(s.remainingCapacity)) + "\t" +
          std::to_string(CapacityMah(s.nominalCapacity)) + "\t" + std::to_string(s.cycleCount & 0xFFFF) + "\t";
  for (size_t i = 0; i < s.ntcCount; ++i) line += Printf("%0.1f\t", Celsius(s.ntcTemperature[i]));
  line += (s.fetStatus & 1) ? "ON\t" : "OFF\t";
  line += (s.fetStatus & 2) ? "ON\t" : "OFF\t";
  for (int b = 0; b < 16; ++b)
    if ((s.protectionStatus >> b) & 1) line += kProtectionNames[b];
  line += "\t";
  char balance[16];
  std::snprintf(balance, sizeof balance, "%x\t", s.balanceStatus);
  return line + balance;
}

bool LiveLog::Start(const std::string& directory, const std::string& fileName) {
  std::ofstream out(directory + fileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  directory_ = directory;
  fileName_ = fileName;
  rowCounter_ = 0;
  fileIndex_ = 0;
  waiting_.clear();
  return true;
}

std::string LiveLog::CurrentPath() const {
  if (fileIndex_ == 0) return directory_ + fileName_;
  return directory_ + std::to_string(fileIndex_) + "#-" + fileName_;
}

LogAppendResult LiveLog::AppendLogRow(const PackStatus& status) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return AppendLogRow(status, local);
}

LogAppendResult LiveLog::AppendLogRow(const PackStatus& status, const std::tm& now) {
  bool dropped = false;
  waiting_.push_back({Utf8ToGbk(LogHeaderLine(status)), Utf8ToGbk(LogDataLine(status, now))});
  if (waiting_.size() > kMaxWaitingRows) {
    waiting_.pop_front();
    dropped = true;
  }
  while (!waiting_.empty()) {
    if (rowCounter_ > static_cast<int>(kRowsPerFile)) {
      rowCounter_ = 0;
      ++fileIndex_;
    }
    std::ofstream out(CurrentPath(), std::ios::binary | std::ios::app);
    if (!out) return dropped ? LogAppendResult::kDropped : LogAppendResult::kKept;
    if (rowCounter_ == 0) {
      out << waiting_.front().header << "\r\n";
      ++rowCounter_;
    }
    out << waiting_.front().line << "\r\n";
    out.close();
    ++rowCounter_;
    waiting_.pop_front();
  }
  return dropped ? LogAppendResult::kDropped : LogAppendResult::kWritten;
}

}  // namespace mt
