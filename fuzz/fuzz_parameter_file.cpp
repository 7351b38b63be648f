// Fuzzes the parameter file reader: any file content parses or is refused,
// never a crash or an overrun; a clean parse written out again parses to the
// same set.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/parameters/parameter_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  mt::ParameterSet set{};
  mt::FileReport report;
  if (mt::ParseParameterFile(content, set, &report) != mt::FileStatus::kOk || !report.Clean()) return 0;
  mt::ParameterSet again{};
  mt::FileReport second;
  if (mt::ParseParameterFile(mt::FormatParameterFile(set), again, &second) != mt::FileStatus::kOk ||
      !second.Clean() || mt::FormatParameterFile(again) != mt::FormatParameterFile(set)) {
    __builtin_trap();
  }
  return 0;
}
