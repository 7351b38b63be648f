/*
 * Reads and writes the .fig parameter file. It holds a type line carrying the file code in
 * hexadecimal, then one line per register map entry in map order, each with a key padded to its
 * column followed by a decimal or text value. FormatParameterFile walks RegisterMap to emit the
 * lines. ParseParameterFile splits the content into lines, checks the code, and matches each key
 * to a field, by position first and then by name. It stores the values into the ParameterSet and
 * fills a FileReport with missing, unknown, unreadable and repeated keys. The message helpers turn
 * statuses and reports into text in the user's language. ApplyRawFileValue sets coded and
 * zero-code fields directly by number.
 */
#include "core/parameters/parameter_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core/files/native_path.h"
#include "core/files/whole_file.h"
#include "core/parameters/register_map.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt {
namespace {

// SplitLines strips every CR before the LF, so files with this ending read back line by line.
constexpr const char* kLineEnd = "\r\r\n";
// A .fig file is about 3 KB; anything this large is not one.
constexpr size_t kMaxFileBytes = 4u << 20;

// Tests the same six characters that isspace accepts in the C locale, without calling into the
// locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Both callers pass only kText fields. Every register other than the two named ones maps to the
// bar code.
TextRegister TextOf(uint8_t reg) {
  switch (reg) {
    case kRegManufacturer: return TextRegister::kManufacturer;
    case kRegDeviceName: return TextRegister::kDeviceName;
    default: return TextRegister::kBarCode;
  }
}

// Example: Prefix("Key", 3, true) gives two blanks, "Key", a tab, then three blanks.
std::string Prefix(const char* key, int spaces, bool tab) {
  std::string line = "  ";
  line += key;
  if (tab) line += '\t';
  line.append(static_cast<size_t>(spaces), ' ');
  return line;
}

// Scanner of " %s <value>": skips white space, one token, white space.
struct ScannedLine {
  std::string_view key;
  std::string_view rest;  // after the white space that follows the key
};

// Both parts are views into `line`, valid only as long as the content behind it lives.
ScannedLine ScanKey(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  const size_t start = i;
  while (i < line.size() && !IsSpace(line[i])) ++i;
  ScannedLine s;
  s.key = line.substr(start, i - start);
  while (i < line.size() && IsSpace(line[i])) ++i;
  s.rest = line.substr(i);
  return s;
}

// "%d": optional sign, at least one digit; false when nothing scans or the
// number does not fit a 32-bit int.
bool ScanInt(std::string_view text, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 0x80000000LL) return false;
  }
  v = negative ? -v : v;
  if (v > 0x7FFFFFFFLL) return false;
  value = v;
  return true;
}

// "%04x": up to four hexadecimal digits.
bool ScanHex4(std::string_view text, unsigned& value) {
  value = 0;
  size_t n = 0;
  for (; n < 4 && n < text.size() && std::isxdigit(static_cast<unsigned char>(text[n])); ++n) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return n > 0;
}

// Splits on LF and drops the CRs before it (CR LF and CR CR LF endings).
std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    const size_t next = end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

// A key as it may be shown to the user: printable, at most 40 characters.
std::string Printable(std::string_view key) {
  std::string out;
  for (char c : key.substr(0, 40)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  if (key.size() > 40) out += "...";
  return out;
}

// Numeric fields parse the scanned rest as %d. A word stores the 32-bit pattern, so -1 becomes
// 0xFFFFFFFF. A half keeps only the low 16 bits, so 70000 stores 4464.
void StoreValue(const RegisterField& field, std::string_view line, const ScannedLine& scanned, ParameterSet& set,
                FileReport& report) {
  if (field.half == RegisterHalf::kText) {
    // The value starts at column 25; a CR or LF inside ends it.
    std::string_view value = line.size() > kTextValueColumn ? line.substr(kTextValueColumn) : std::string_view();
    value = value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));
    set.SetText(TextOf(field.reg), value.substr(0, kTextMaxLength));
    return;
  }
  int64_t v = 0;
  if (!ScanInt(scanned.rest, v)) {
    // The field keeps the value the set already had. Its key is reported, and because it already
    // counts as loaded it is not also reported as missing.
    report.unreadable.emplace_back(field.fileKey);
    return;
  }
  if (field.half == RegisterHalf::kWord) {
    *set.Word(field.reg) = static_cast<uint32_t>(static_cast<int32_t>(v));
  } else {
    *set.Half(field.reg, field.half == RegisterHalf::kHigh) = static_cast<uint16_t>(v & 0xFFFF);
  }
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

}  // namespace

// The code is written with %04x, which ParseParameterFile reads back with ScanHex4. Words are
// printed as signed 32-bit values, so a word with its top bit set is written as a negative number
// and StoreValue restores the same bits.
std::string FormatParameterFile(const ParameterSet& set) {
  std::string out = Prefix(kFileCodeKey, 15, false);
  char number[32];
  std::snprintf(number, sizeof number, "%04x", kFileCode);
  out += number;
  out += kLineEnd;
  for (const auto& f : RegisterMap()) {
    out += Prefix(f.fileKey, f.fillSpaces, f.fillTab);
    if (f.half == RegisterHalf::kText) {
      out += set.Text(TextOf(f.reg));
    } else {
      const int32_t value = f.half == RegisterHalf::kWord
                                ? static_cast<int32_t>(*set.Word(f.reg))
                                : static_cast<int32_t>(*set.Half(f.reg, f.half == RegisterHalf::kHigh));
      std::snprintf(number, sizeof number, "%d", value);
      out += number;
    }
    out += kLineEnd;
  }
  return out;
}

FileStatus WriteParameterFile(const std::string& path, const ParameterSet& set) {
  const std::string content = FormatParameterFile(set);
  switch (WriteWholeFile(path, content)) {
    case WholeFileResult::kWritten: return FileStatus::kOk;
    case WholeFileResult::kCannotCreate: return FileStatus::kCreateError;
    case WholeFileResult::kWriteFailed: return FileStatus::kWriteError;
  }
  // Any result not handled above is also reported as a write error.
  return FileStatus::kWriteError;
}

FileStatus ParseParameterFile(std::string_view content, ParameterSet& set, FileReport* reportOut) {
  FileReport report;
  // An oversized input is refused as the wrong type before any splitting.
  if (content.size() > kMaxFileBytes) return FileStatus::kWrongType;
  const auto lines = SplitLines(content);
  // Type line: " %s %04x"; its key word is never compared.
  unsigned code = 0;
  if (lines.empty() || !ScanHex4(ScanKey(lines[0]).rest, code) || code != kFileCode) return FileStatus::kWrongType;

  // A second line for a field that was already loaded is reported as repeated and its value
  // ignored, so the first line wins.
  std::set<const RegisterField*> loaded;
  const auto map = RegisterMap();
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const ScannedLine scanned = ScanKey(line);
    if (scanned.key.empty()) continue;  // a blank line carries nothing
    // The key expected at this position first, so a file written by the tool
    // never searches; otherwise the line's own key decides.
    const RegisterField* field = nullptr;
    // The index is i - 1 because lines[0] is the type line.
    if (i - 1 < map.size() && scanned.key == map[i - 1].fileKey) field = &map[i - 1];
    if (!field) field = FindFieldByKey(scanned.key);
    if (!field) {
      report.unknown.push_back(Printable(scanned.key));
      continue;
    }
    if (!loaded.insert(field).second) {
      report.repeated.emplace_back(field->fileKey);
      continue;
    }
    StoreValue(*field, line, scanned, set, report);
  }
  for (const auto& f : map) {
    if (!loaded.count(&f)) report.missing.emplace_back(f.fileKey);
  }
  // The set is changed in place and fields absent from the file keep their earlier values. kOk
  // only means that the type line matched; the report holds any other problems.
  if (reportOut) *reportOut = std::move(report);
  return FileStatus::kOk;
}

FileStatus ReadParameterFile(const std::string& path, ParameterSet& set, FileReport* report) {
  std::ifstream file(NativePath(path), std::ios::binary);
  if (!file) return FileStatus::kOpenError;
  std::string content;
  // Reading at most kMaxFileBytes + 1 bytes lets a larger file arrive one byte over the limit, so
  // ParseParameterFile refuses it without the rest being read.
  content.resize(kMaxFileBytes + 1);
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  // bad() is tested rather than fail(), because a file shorter than the buffer sets eof and fail,
  // which is expected here.
  if (file.bad()) return FileStatus::kOpenError;
  content.resize(static_cast<size_t>(file.gcount()));
  return ParseParameterFile(content, set, report);
}

std::string FileStatusMessage(FileStatus status, Language lang) {
  switch (status) {
    case FileStatus::kOk: return {};
    case FileStatus::kOpenError: return std::string(Tr("param.file.open_error", lang));
    case FileStatus::kCreateError: return std::string(Tr("param.file.create_error", lang));
    case FileStatus::kWrongType: return std::string(Tr("param.file.wrong_type", lang));
    case FileStatus::kWriteError: return std::string(Tr("param.file.write_error", lang));
  }
  return {};
}

// Adds one line per non-empty list, in the order missing, unknown, unreadable, repeated. The
// result is empty when all four lists are empty.
std::string FileReportMessage(const FileReport& report, Language lang) {
  std::string out;
  auto add = [&](const char* key, const std::vector<std::string>& items) {
    if (items.empty()) return;
    out += Tr(key, lang);
    out += JoinList(items);
    out += '\n';
  };
  add("param.file.missing_keys", report.missing);
  add("param.file.unknown_keys", report.unknown);
  add("param.file.unreadable_keys", report.unreadable);
  add("param.file.repeated_keys", report.repeated);
  return out;
}

// Keys in givenKeys are removed from the broken set. The rest come back in register map order,
// followed by any keys the map lacks in sorted order, since std::set orders them.
std::vector<std::string> IncompleteKeys(const FileReport& report, const std::vector<std::string>& givenKeys) {
  std::set<std::string_view> broken;
  for (const auto* list : {&report.missing, &report.unreadable, &report.repeated}) {
    for (const auto& key : *list) broken.insert(key);
  }
  for (const auto& key : givenKeys) broken.erase(key);
  std::vector<std::string> keys;
  for (const auto& f : RegisterMap()) {
    if (broken.erase(f.fileKey)) keys.emplace_back(f.fileKey);
  }
  for (auto key : broken) keys.emplace_back(key);  // none in a report the reader made
  return keys;
}

std::string IncompleteFileMessage(std::string_view path, const std::vector<std::string>& keys, Language lang) {
  return TrFill("param.file.incomplete", lang, {{"file", path}, {"keys", JoinList(keys)}});
}

bool IsRawFileKey(std::string_view key) {
  const RegisterField* f = FindFieldByKey(key);
  return f && (f->code == UnitCode::kCoded || f->code == UnitCode::kZero);
}

std::optional<std::string> ApplyRawFileValue(ParameterSet& set, std::string_view key, std::string_view value,
                                             Language lang) {
  const RegisterField* f = FindFieldByKey(key);
  if (!f || !IsRawFileKey(key)) return TrFill("param.value.unknown_field", lang, {{"key", key}});
  const bool half = f->half == RegisterHalf::kHigh || f->half == RegisterHalf::kLow;
  const int64_t max = half ? 0xFF : 0xFFFF;
  int64_t v = -1;
  // Only one to five plain digits are accepted, so signs, blanks and hexadecimal are refused and
  // stoll cannot overflow. Example: "300" on a half exceeds 255 and is refused, while "00042" on a
  // word stores 42.
  if (!value.empty() && value.size() <= 5 && std::all_of(value.begin(), value.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    v = std::stoll(std::string(value));
  }
  if (v < 0 || v > max) {
    return TrFill("param.value.raw", lang, {{"key", key}, {"max", max}, {"value", value}});
  }
  if (half) *set.Half(f->reg, f->half == RegisterHalf::kHigh) = static_cast<uint16_t>(v);
  else *set.Word(f->reg) = static_cast<uint32_t>(v);
  return std::nullopt;
}

// Year, month and day are zero-padded to 4, 2 and 2 digits, so names for years 0 to 9999 sort in
// date order.
std::string DefaultParameterFileName(int year, int month, int day) {
  char name[64];
  std::snprintf(name, sizeof name, "Vex-%04d%02d%02d.fig", year, month, day);
  return name;
}

}  // namespace mt
