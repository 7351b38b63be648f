#pragma once
// A private-profile style settings file: [Section] lines and Key=Value
// lines. Writing a key keeps every other line of the file as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mt {

class IniFile {
 public:
  // A missing or unreadable file loads as empty.
  static IniFile Load(const std::string& path);
  // The same from the file's text (lines end in LF or CR LF).
  static IniFile Parse(std::string_view text);
  bool Save(const std::string& path) const;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Integer value, or `fallback` when missing or not a number (leading
  // digits count, as the board tools have always read them).
  long GetInt(const std::string& section, const std::string& key, long fallback) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);

 private:
  std::vector<std::string> lines_;
};

}  // namespace mt
