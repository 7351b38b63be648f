/*
 * Draws a 30-character bar on stderr. On a terminal it is redrawn in place with a carriage return.
 * Elsewhere a new line is printed only for the first value, a value in a new ten, or 100. Finish,
 * also run by the destructor, ends a drawn terminal line once.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace mt::cli {

ProgressBar::ProgressBar(std::string label, bool showElapsed)
    : label_(std::move(label)), showElapsed_(showElapsed), tty_(::isatty(2) != 0),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == last_) return;
  // Off a terminal, 37 after 31 is skipped because both are in the thirties, but 40 prints; 100
  // prints even after 95.
  if (!tty_ && last_ >= 0 && percent / 10 == last_ / 10 && percent != 100) return;
  last_ = percent;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const int width = 30;
  const int filled = percent * width / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '.');
  if (tty_) {
    std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), percent);
  } else {
    std::fprintf(stderr, "%s %3d%%", label_.c_str(), percent);
  }
  if (showElapsed_) std::fprintf(stderr, " %.0f s", seconds);
  if (!tty_) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (finished_) return;
  finished_ = true;
  if (tty_ && last_ >= 0) std::fprintf(stderr, "\n");
}

}  // namespace mt::cli
