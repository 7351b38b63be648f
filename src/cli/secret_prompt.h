#pragma once
// A secret (a board password) read from the technician: from the terminal
// with echo off (secret_prompt_posix.cpp, secret_prompt_win32.cpp), else a
// line of standard input when that is not a terminal.
#include <string>

namespace mt::cli {

// Prints `prompt` on stderr and reads one line without echo. Ctrl-C at the
// prompt gives the echo back before bmsctl ends. False at end of input.
bool ReadSecret(const char* prompt, std::string& secret);

}  // namespace mt::cli
