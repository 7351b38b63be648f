#pragma once
// A progress bar on stderr for long board jobs: redrawn in place on a
// terminal, one line per ten percent otherwise (logs stay readable).
#include <chrono>
#include <string>

namespace mt::cli {

class ProgressBar {
 public:
  explicit ProgressBar(std::string label, bool showElapsed = false);
  ~ProgressBar();
  void Update(int percent);
  void Finish();

 private:
  std::string label_;
  bool showElapsed_;
  bool tty_;
  bool finished_ = false;
  int last_ = -1;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace mt::cli
