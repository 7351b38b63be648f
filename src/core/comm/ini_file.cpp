/*
 * Keeps a settings file as its raw lines, so Save writes back every line untouched except the ones
 * Set changed or added. Get and Set walk the lines in order, switching in and out of the wanted
 * section at each header. Section and key names match without regard to ASCII case. Load reads the
 * whole file into Parse, which drops one trailing CR per line; Save ends every line with CR LF.
 */
#include "core/comm/ini_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/files/native_path.h"
#include "core/files/whole_file.h"

namespace mt {
namespace {

std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const auto end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

// The cast to unsigned char keeps tolower's argument in range for bytes above 127.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// "[ Ports ]" gives the name "Ports"; "[]" is a section with an empty name.
bool IsSection(const std::string& line, std::string& name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  name = Trim(t.substr(1, t.size() - 2));
  return true;
}

// Only the first '=' splits, so "a=b=c" is key "a" with value "b=c"; a key starting with ';' marks
// a comment line, not a key.
bool IsKey(const std::string& line, std::string& key, std::string& value) {
  const auto eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return !key.empty() && key[0] != ';';
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  return Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // A final newline adds no empty line: "a\nb\n" gives two lines, while "a\n\n" gives "a" and "".
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ini.lines_.push_back(std::move(line));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return ini;
}

bool IniFile::Save(const std::string& path) const {
  std::string content;
  // The last line also gets CR LF, and files read with bare LF are written back with CR LF.
  for (const auto& line : lines_) content += line + "\r\n";
  return WriteWholeFile(path, content) == WholeFileResult::kWritten;
}

// Keys above the first section header are never found. With a repeated section, the first matching
// key in any of its copies wins.
std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  bool inSection = false;
  std::string name, k, v;
  for (const auto& line : lines_) {
    if (IsSection(line, name)) {
      inSection = SameName(name, section);
    } else if (inSection && IsKey(line, k, v) && SameName(k, key)) {
      return v;
    }
  }
  return std::nullopt;
}

long IniFile::GetInt(const std::string& section, const std::string& key, long fallback) const {
  const auto value = Get(section, key);
  if (!value || value->empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(value->c_str(), &end, 10);
  // Leading digits count: "12abc" gives 12, while "abc" gives the fallback.
  return end == value->c_str() ? fallback : n;
}

// Only the first section of that name is edited. A matching key line is rewritten with its
// existing spelling and trimmed, so "  Baud = 1" becomes "Baud=9600".
void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  bool inSection = false;
  size_t sectionEnd = lines_.size();
  bool found = false;
  std::string name, k, v;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (IsSection(lines_[i], name)) {
      if (inSection) {
        // The next header ends the wanted section; when it is the last section, the end stays at
        // the file's end.
        sectionEnd = i;
        break;
      }
      inSection = SameName(name, section);
      if (inSection) found = true;
    } else if (inSection && IsKey(lines_[i], k, v) && SameName(k, key)) {
      lines_[i] = k + "=" + value;
      return;
    }
  }
  if (!found) {
    // A missing section is appended at the file's end with the key under it.
    lines_.push_back("[" + section + "]");
    lines_.push_back(key + "=" + value);
    return;
  }
  // Insert after the section's last non-blank line.
  size_t at = sectionEnd;
  while (at > 0 && Trim(lines_[at - 1]).empty()) --at;
  // For "[S]", "a=1", "", "[T]" the end is index 3; the blank line moves it back to 2, so the key
  // lands after "a=1" and the blank line stays before "[T]".
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
}

}  // namespace mt
