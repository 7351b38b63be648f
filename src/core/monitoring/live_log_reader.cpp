/*
 * Finds the chosen log and its follow-on files, reads each one whole, cuts it into lines and
 * tab-separated fields, and parses rows into TrendRecord values appended to the model. A line is a
 * header only when rebuilding the writer's header for the cell and probe columns it counts gives
 * exactly the same GBK bytes; that header sets the layout later rows in the file must match. One
 * LocalClock serves all files, so its hour cache carries over. Only the first file must open with
 * a header; anything unreadable elsewhere counts as a broken row.
 */
#include "core/monitoring/live_log_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/files/native_path.h"
#include "core/monitoring/live_log.h"
#include "core/text/gbk.h"

namespace mt {
namespace {

struct Split {
  std::string dir;   // with its trailing '/', or empty
  std::string base;  // the file name without any "<n>#-" prefix
  unsigned index = 0;
};

Split SplitLogPath(const std::string& path) {
  Split s;
  const size_t slash = path.find_last_of('/');
  s.dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  s.base = slash == std::string::npos ? path : path.substr(slash + 1);
  // "<n>#-<name>": a follow-on file chosen itself.
  const size_t mark = s.base.find("#-");
  // One to five digits before "#-" mark a follow-on file: "12#-log.xls" gives index 12 and base
  // "log.xls", while "#-x" and "123456#-x" stay whole names; five digits keep stoul in range.
  if (mark != std::string::npos && mark > 0 && mark <= 5 &&
      std::all_of(s.base.begin(), s.base.begin() + static_cast<std::ptrdiff_t>(mark),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    s.index = static_cast<unsigned>(std::stoul(s.base.substr(0, mark)));
    s.base = s.base.substr(mark + 2);
  }
  return s;
}

std::string PathOf(const Split& s, unsigned index) {
  return index == 0 ? s.dir + s.base : s.dir + std::to_string(index) + "#-" + s.base;
}

bool Exists(const std::string& path) {
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// out is cleared only after the open succeeds; errno gives the reason for a failed open or read.
bool ReadWhole(const std::string& path, std::string& out, std::string& error) {
  std::FILE* f = OpenFile(path, "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  out.clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  if (failed) error = std::strerror(errno);
  std::fclose(f);
  return !failed;
}

// Fixed-point numbers exactly as the log prints them ("%0.3f", "-%0.2f"):
// an optional minus, digits, and exactly `decimals` digits after the point.
bool ParseFixed(std::string_view text, int decimals, int64_t& out) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const size_t point = text.find('.');
  std::string_view whole = text, fraction;
  if (decimals > 0) {
    if (point == std::string_view::npos) return false;
    whole = text.substr(0, point);
    fraction = text.substr(point + 1);
    if (fraction.size() != static_cast<size_t>(decimals)) return false;
  } else if (point != std::string_view::npos) {
    return false;
  }
  // Whole and fraction digits are read as one integer, so "3.301" with 3 decimals gives 3301 and
  // "-0.10" with 2 gives -10; 12 whole digits plus the few decimals used here stay inside int64.
  if (whole.empty() || whole.size() > 12) return false;
  int64_t value = 0;
  for (std::string_view part : {whole, fraction}) {
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
  }
  out = negative ? -value : value;
  return true;
}

bool ParseInt(std::string_view text, int64_t& out) { return ParseFixed(text, 0, out); }

bool InRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Digits at fixed places: "2023-03-06", "09:05:07".
bool ParseParts(std::string_view text, char separator, std::array<int, 3>& parts, size_t firstWidth) {
  // Widths are fixed, so "2023-3-06" fails, as does any text after the third part.
  const size_t widths[3] = {firstWidth, 2, 2};
  size_t at = 0;
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (at >= text.size() || text[at] != separator) return false;
      ++at;
    }
    int value = 0;
    for (size_t k = 0; k < widths[p]; ++k, ++at) {
      if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
      value = value * 10 + (text[at] - '0');
    }
    parts[static_cast<size_t>(p)] = value;
  }
  return at == text.size();
}

// Local wall-clock time to epoch milliseconds. mktime runs once per hour of
// the log: daylight-saving changes fall on whole hours.
class LocalClock {
 public:
  bool ToMs(const std::array<int, 3>& date, const std::array<int, 3>& time, int64_t& ms) {
    if (!InRange(date[1], 1, 12) || !InRange(date[2], 1, 31) || !InRange(time[0], 0, 23) ||
        !InRange(time[1], 0, 59) || !InRange(time[2], 0, 60))
      return false;
    // Date and hour in one number: 2023-03-06 at hour 09 gives 2023030609; key_ starts at -1, so
    // the first call always runs mktime.
    const int64_t key = ((static_cast<int64_t>(date[0]) * 100 + date[1]) * 100 + date[2]) * 100 + time[0];
    if (key != key_) {
      std::tm tm{};
      tm.tm_year = date[0] - 1900;
      tm.tm_mon = date[1] - 1;
      tm.tm_mday = date[2];
      tm.tm_hour = time[0];
      tm.tm_isdst = -1;
      const std::time_t t = std::mktime(&tm);
      // mktime normalises out-of-range days, so a changed tm_mday marks a date that does not
      // exist.
      if (t == static_cast<std::time_t>(-1) || tm.tm_mday != date[2]) return false;  // 31 February
      key_ = key;
      hourStart_ = static_cast<int64_t>(t);
    }
    // Minutes and seconds are added as plain seconds to the start of the hour: 09:05:07 adds 307
    // s, and second 60 lands on the next minute.
    ms = (hourStart_ + time[1] * 60 + time[2]) * 1000;
    return true;
  }

 private:
  int64_t key_ = -1;
  int64_t hourStart_ = 0;
};

// The GBK forms of what the writer puts in a line, made once.
struct LogVocabulary {
  std::string dateHead = Utf8ToGbk("日期(date)");
  std::string probeHead = Utf8ToGbk("温度C(temp)");
  std::array<std::string, 16> protection;
  LogVocabulary() {
    const auto names = LogProtectionNames();
    for (size_t i = 0; i < 16; ++i) protection[i] = Utf8ToGbk(names[i]);
  }
};

// The columns of the header in force.
struct Layout {
  bool known = false;
  int cells = 0;
  int probes = 0;
  // The 15 fixed fields are date, time, voltage and current, the seven after the cells, and the
  // four after the probes.
  size_t Fields() const { return 15 + static_cast<size_t>(cells) + static_cast<size_t>(probes); }
};

// A line with no tab gives one field; the writer's "a", tab, "b", tab gives the two fields "a" and
// "b".
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t at = 0;
  while (true) {
    const size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(at));
      break;
    }
    fields.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  // Every field ends in a tab, so the line's end makes an empty last one.
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
}

// A header line as the writer makes it for its cell and probe counts.
bool ReadHeader(const std::vector<std::string_view>& fields, std::string_view line, const LogVocabulary& v,
                Layout& layout) {
  // The first field is a quick test; the full check rebuilds the header and compares whole lines,
  // so any header not made by LogHeaderLine is treated as a row.
  if (fields.empty() || fields[0] != v.dateHead) return false;
  int cells = 0, probes = 0;
  for (std::string_view f : fields) {
    if (f.substr(0, 4) == "Cell") ++cells;
    else if (f.substr(0, v.probeHead.size()) == v.probeHead) ++probes;
  }
  // Checked before the counts are narrowed to uint8_t.
  if (cells > static_cast<int>(kMaxCells) || probes > static_cast<int>(kMaxProbes)) return false;
  PackStatus shape;
  shape.cellCount = static_cast<uint8_t>(cells);
  shape.ntcCount = static_cast<uint8_t>(probes);
  if (line != Utf8ToGbk(LogHeaderLine(shape))) return false;
  layout = {true, cells, probes};
  return true;
}

bool ReadProtection(std::string_view field, const LogVocabulary& v, uint16_t& bits) {
  bits = 0;
  // Names come bit 0 first, each at most once.
  size_t bit = 0;
  // bit only moves forward, so names must come in bit order, each once: the bit 9 name followed by
  // the bit 0 name fails; an empty field gives 0.
  while (!field.empty()) {
    while (bit < 16 && field.substr(0, v.protection[bit].size()) != v.protection[bit]) ++bit;
    if (bit == 16) return false;
    bits = static_cast<uint16_t>(bits | (1u << bit));
    field.remove_prefix(v.protection[bit].size());
    ++bit;
  }
  return true;
}

bool ReadRow(const std::vector<std::string_view>& f, const Layout& layout, const LogVocabulary& v, LocalClock& clock,
             TrendRecord& r) {
  // Rows before any header, or with a field count other than the header in force, fail here.
  if (!layout.known || f.size() != layout.Fields()) return false;
  std::array<int, 3> date{}, time{};
  if (!ParseParts(f[0], '-', date, 4) || !ParseParts(f[1], ':', time, 2)) return false;
  if (!clock.ToMs(date, time, r.timeMs)) return false;
  int64_t value = 0;
  if (!ParseFixed(f[2], 2, value) || !InRange(value, 0, 65535)) return false;
  r.packCentiV = static_cast<uint16_t>(value);
  if (!ParseFixed(f[3], 2, value) || !InRange(value, -32768, 32767)) return false;
  r.currentCentiA = static_cast<int16_t>(value);
  size_t at = 4;
  r.cellCount = static_cast<uint8_t>(layout.cells);
  for (int i = 0; i < layout.cells; ++i, ++at) {
    if (!ParseFixed(f[at], 3, value) || !InRange(value, 0, 65535)) return false;
    r.cellMv[static_cast<size_t>(i)] = static_cast<uint16_t>(value);
  }
  // Average, highest and lowest, like the capacity and cycle columns below, are checked for form
  // only and not kept in the record.
  for (int i = 0; i < 3; ++i, ++at)  // average, highest, lowest
    if (!ParseFixed(f[at], 3, value)) return false;
  if (!ParseInt(f[at++], value) || !InRange(value, 0, 255)) return false;
  r.soc = static_cast<uint8_t>(value);
  for (int i = 0; i < 3; ++i, ++at)  // remaining and full capacity, cycles
    if (!ParseInt(f[at], value)) return false;
  r.probeCount = static_cast<uint8_t>(layout.probes);
  for (int i = 0; i < layout.probes; ++i, ++at) {
    if (!ParseFixed(f[at], 1, value) || !InRange(value, -32768, 32767)) return false;
    r.probeDeciC[static_cast<size_t>(i)] = static_cast<int16_t>(value);
  }
  r.fet = 0;
  for (int i = 0; i < 2; ++i, ++at) {
    // Bit 0 comes from the charge FET column, bit 1 from the discharge one.
    if (f[at] == "ON") r.fet = static_cast<uint8_t>(r.fet | (1u << i));
    else if (f[at] != "OFF") return false;
  }
  if (!ReadProtection(f[at++], v, r.protection)) return false;
  uint32_t balance = 0;
  const std::string_view hex = f[at];
  // Balance is read as hex, either case, only to check its form; its value is not stored.
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), balance, 16);
  if (hex.empty() || ec != std::errc() || end != hex.data() + hex.size()) return false;
  r.presence = 0;  // no ambient, board or alarm columns in a log
  return true;
}

size_t CountLines(const std::string& path) {
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return 0;
  size_t lines = 0;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) lines += static_cast<size_t>(std::count(buffer, buffer + n, '\n'));
  std::fclose(f);
  // One more than the newline count, and 0 for a file that will not open; used only to size the
  // model.
  return lines + 1;
}

}  // namespace

std::vector<std::string> LiveLogFiles(const std::string& path) {
  std::vector<std::string> files{path};
  const Split split = SplitLogPath(path);
  // Starts after the chosen file's own index and stops at the first missing index, so
  // lower-numbered files and anything after a gap are left out.
  for (unsigned index = split.index + 1;; ++index) {
    const std::string next = PathOf(split, index);
    if (!Exists(next)) break;
    files.push_back(next);
  }
  return files;
}

namespace {

// Reads one file's lines into the model. False when `mustStartWithHeader`
// and the first line is not a live-data log's header.
bool ReadLines(std::string_view content, const std::string& name, bool mustStartWithHeader, LocalClock& clock,
               TrendModel& model, LogReadReport& report) {
  // Built on first use and shared by every later call.
  static const LogVocabulary vocabulary;
  std::vector<std::string_view> fields;
  Layout layout;
  size_t lineNumber = 0;
  std::string_view rest = content;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    SplitFields(line, fields);
    // Each call starts with no layout, so every file needs its own header before its rows; a later
    // header replaces the layout for the rows after it.
    if (ReadHeader(fields, line, vocabulary, layout)) continue;
    // With both counts still zero and no layout, this is the first non-empty line of the first
    // file, so a non-header line there rejects the whole log.
    if (mustStartWithHeader && !layout.known && report.rows == 0 && report.brokenRows == 0) return false;
    TrendRecord record;
    if (ReadRow(fields, layout, vocabulary, clock, record)) {
      model.Append(record);
      ++report.rows;
      continue;
    }
    ++report.brokenRows;
    // lineNumber counts every line from 1, empty ones included.
    if (report.firstBroken.size() < kMaxReportedBroken) report.firstBroken.push_back({name, lineNumber});
  }
  return true;
}

}  // namespace

LogReadOutcome ReadLiveLog(const std::string& path, TrendModel& model, LogReadReport& report) {
  report = {};
  std::string content;
  // Only the chosen file's failure to open is an error; a follow-on file that cannot be read later
  // just ends the reading.
  if (!ReadWhole(path, content, report.error)) return LogReadOutcome::kCannotOpen;
  report.files = LiveLogFiles(path);

  size_t lines = 0;
  for (const auto& file : report.files) lines += CountLines(file);
  // The line count includes headers and empty lines, so before the clamp the model has room for
  // every row; it is clamped to 1..kMaxLogReadings.
  model.Reset(std::clamp<size_t>(lines, 1, kMaxLogReadings));

  LocalClock clock;
  for (size_t f = 0; f < report.files.size(); ++f) {
    std::string error;
    if (f > 0 && !ReadWhole(report.files[f], content, error)) break;  // gone since it was listed
    // Without a '/', npos plus one is 0 and the whole path is the name.
    const std::string name = report.files[f].substr(report.files[f].find_last_of('/') + 1);
    // Only the first file is required to begin with a header, so kNotALiveLog can come only from
    // it.
    if (!ReadLines(content, name, f == 0, clock, model, report)) return LogReadOutcome::kNotALiveLog;
  }
  report.leftOut = model.Overwritten();
  return LogReadOutcome::kRead;
}

LogReadOutcome ReadLiveLogContent(std::string_view content, const std::string& name, TrendModel& model,
                                  LogReadReport& report) {
  report = {};
  // Sized the same way from the content's own newline count.
  model.Reset(std::clamp<size_t>(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1, 1,
                                 kMaxLogReadings));
  LocalClock clock;
  if (!ReadLines(content, name, true, clock, model, report)) return LogReadOutcome::kNotALiveLog;
  report.leftOut = model.Overwritten();
  return LogReadOutcome::kRead;
}

}  // namespace mt
