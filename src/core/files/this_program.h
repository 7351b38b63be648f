#pragma once
// The full path of the running program (bmsctl, the app), symbolic links
// resolved; empty when the system does not say. Its folder is where a
// portable Comfig.ini and the chart program beside it are looked for.
// (Linux: /proc/self/exe, this_program_posix.cpp; Windows:
// GetModuleFileNameW, this_program_win32.cpp.)
#include <filesystem>

namespace mt {

std::filesystem::path ThisProgramPath();

}  // namespace mt
