/*
 * Reads the /proc/self/exe link for the running program's path; any error gives an empty path.
 */
#include "core/files/this_program.h"

#include <system_error>

namespace mt {

std::filesystem::path ThisProgramPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

}  // namespace mt
