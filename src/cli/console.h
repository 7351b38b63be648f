#pragma once
// The console bmsctl talks through. Messages are UTF-8 text; on Windows the
// console is told so (Chinese messages show as they are) and the command
// line is read wide and handed on in UTF-8, so a file name in Chinese
// arrives whole (console_posix.cpp, console_win32.cpp).
#include <string>
#include <vector>

namespace mt::cli {

// Sets the console up for UTF-8 output and returns the arguments after the
// program name, in UTF-8.
std::vector<std::string> PrepareConsole(int argc, char** argv);

}  // namespace mt::cli
