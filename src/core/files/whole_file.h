#pragma once
// Writing a file the technician keeps (a parameter file, a history export,
// the settings file) so that it is either the old file or the whole new one:
// the bytes go to a hidden file beside it, reach the disk, and only then
// take the final name. A process killed half-way (SIGKILL, power cut)
// leaves no half file under the final name.
#include <string>
#include <string_view>

namespace mt {

enum class [[nodiscard]] WholeFileResult {
  kWritten,
  kCannotCreate,  // the folder does not exist or cannot be written
  kWriteFailed,   // the disk refused the bytes (full, I/O error) or the rename failed
};

// Writes `bytes` as the whole content of `path` (UTF-8). On Linux a
// symbolic link at `path` is followed (the file it points at is replaced)
// and an existing file keeps its permissions; on Windows the new file takes
// the old one's place in one step (whole_file_win32.cpp).
WholeFileResult WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace mt
