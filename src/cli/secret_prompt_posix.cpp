#include "cli/secret_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>

namespace mt::cli {
namespace {

// The terminal's settings while a prompt has echo off: Ctrl-C or a hang-up
// at the prompt gives the echo back before the process ends.
termios g_echoSaved{};
void RestoreEchoAndDie(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_echoSaved);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The handlers in place before the prompt (the run's cancel handlers), put back after it.
struct sigaction g_beforePrompt[std::size(kPromptSignals)];

}  // namespace

bool ReadSecret(const char* prompt, std::string& secret) {
  secret.clear();
  const bool tty = ::isatty(STDIN_FILENO) != 0;
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &g_echoSaved);
    struct sigaction die {};
    die.sa_handler = RestoreEchoAndDie;
    for (size_t i = 0; i < std::size(kPromptSignals); ++i) ::sigaction(kPromptSignals[i], &die, &g_beforePrompt[i]);
    termios quiet = g_echoSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool got = static_cast<bool>(std::getline(std::cin, secret));
  if (tty) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_echoSaved);
    for (size_t i = 0; i < std::size(kPromptSignals); ++i) ::sigaction(kPromptSignals[i], &g_beforePrompt[i], nullptr);
    std::fprintf(stderr, "\n");
  }
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return got;
}

}  // namespace mt::cli
