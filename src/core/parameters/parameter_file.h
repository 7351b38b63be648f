#pragma once
// The parameter file (.fig): a type line "  FileCode               3840", then
// one line per register value in a fixed order, each two spaces, the key, a
// fill and the raw value ("%d"), texts starting at column 25, every line
// ending CR CR LF. The reader takes LF, CR LF and CR CR LF alike.
//
// The reader matches lines by key: a line whose key is not the one expected
// at its position still lands in its own register, and keys that are missing
// or unknown are reported instead of shifting values into the wrong
// registers. Files written by the tool (every key at its place) load exactly
// as a positional reader would load them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/parameters/parameter_set.h"
#include "core/text/language.h"

namespace mt {

enum class FileStatus {
  kOk,
  kOpenError,   // cannot open the file for reading
  kCreateError, // cannot create the file for writing
  kWrongType,   // no type line, or its value is not 3840 (or the file is far too big to be one)
  kWriteError,  // the content could not be written completely
};

// What the reader could not place. Values of missing or unreadable lines
// stay 0 (the cleared record).
struct FileReport {
  std::vector<std::string> missing;     // keys of the table with no line
  std::vector<std::string> unknown;     // line keys that are no key of the table
  std::vector<std::string> unreadable;  // keys whose value is not a number
  std::vector<std::string> repeated;    // keys given twice (the first line counts)
  bool Clean() const { return missing.empty() && unknown.empty() && unreadable.empty() && repeated.empty(); }
};

// The whole file content for a set.
std::string FormatParameterFile(const ParameterSet& set);
// Creates or truncates `path` and writes the content in one piece.
FileStatus WriteParameterFile(const std::string& path, const ParameterSet& set);

// Parses file content into `set` (which the caller has cleared). kOk when the
// type line is right, whatever follows; `report` lists what did not load.
FileStatus ParseParameterFile(std::string_view content, ParameterSet& set, FileReport* report = nullptr);
FileStatus ReadParameterFile(const std::string& path, ParameterSet& set, FileReport* report = nullptr);

// The message for a status (empty for kOk), in the interface language.
std::string FileStatusMessage(FileStatus status, Language lang);
// One line per kind of problem in a report, in the interface language; empty when clean.
std::string FileReportMessage(const FileReport& report, Language lang);

// The "file loaded completely" rule, for every front end that loads a .fig
// to write it or to build on it. A key with no line or with a value that is
// no number stands at 0, and of a key given twice only a guess says which
// line was meant; no page rule catches most of these (a charge overcurrent
// of 0 mA, a short-circuit threshold at its lowest item). Returns the keys of
// `report` that break the rule and are not in `givenKeys` (file keys whose
// value the user gives by other means, as on the command line), each once,
// in file order. Unknown lines do not count: they carry nothing.
std::vector<std::string> IncompleteKeys(const FileReport& report, const std::vector<std::string>& givenKeys = {});
inline bool LoadedCompletely(const FileReport& report) { return IncompleteKeys(report).empty(); }
// "<path>: the file did not load completely ..." naming the keys, in the
// interface language.
std::string IncompleteFileMessage(std::string_view path, const std::vector<std::string>& keys, Language lang);

// File keys whose register the page shows as no field of its own (the coded
// hardware protection bytes, the register always stored as 0). They are
// given as the raw value a .fig line holds.
bool IsRawFileKey(std::string_view key);
// Stores a raw value for such a key into `set`; an error text (in `lang`)
// naming the key and the values it takes, or nothing.
std::optional<std::string> ApplyRawFileValue(ParameterSet& set, std::string_view key, std::string_view value,
                                             Language lang = Language::kEnglish);

// The default export name for a date: "Vex-%04d%02d%02d.fig".
std::string DefaultParameterFileName(int year, int month, int day);

}  // namespace mt
