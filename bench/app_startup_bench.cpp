// The desktop app's start-up time, memory and CPU while polling, measured
// on `morvanetools --demo` as a separate process (the simulated board runs
// inside it, so its share is counted too). Its first paint is set against a
// floor measured in the same run: a bare Qt Widgets window with seven empty
// tabs (app_startup_floor), started and timed the same way, the two taking
// turns. Not part of the test suite.
//
//   app_startup_bench [--runs N] [--seconds S] [--app PATH] [--floor PATH]
//
// Without a DISPLAY the app draws on Qt's offscreen platform.
#include "bench_help.h"
#include "process_usage.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's stdout
};

Child Spawn(const std::string& app, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(app.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(app.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

void Finish(Child& child, bool kill) {
  if (kill) ::kill(child.pid, SIGTERM);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.out);
}

// Milliseconds from launch to the program's "painted" line, or -1. The
// app's line also names its window's size ("painted 71 1024x600"): `size`
// takes it when given.
double StartToFirstPaint(const std::string& program, const std::vector<std::string>& args, std::string* size = nullptr) {
  const auto t0 = Clock::now();
  Child child = Spawn(program, args);
  if (child.pid < 0) return -1;
  std::string text;
  char buffer[256];
  ssize_t n;
  while (text.find("painted") == std::string::npos && (n = read(child.out, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  const auto t1 = Clock::now();
  // The rest of the line (the size) follows in the same write.
  while (text.find('\n', text.find("painted")) == std::string::npos && (n = read(child.out, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  Finish(child, false);
  const size_t at = text.find("painted");
  if (at == std::string::npos) return -1;
  if (size) {
    std::istringstream line(text.substr(at));
    std::string word, ms;
    line >> word >> ms >> *size;
  }
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

}  // namespace

constexpr const char* kUsage = R"(usage: app_startup_bench [--runs N] [--seconds S] [--app PATH] [--floor PATH]
Starts `morvanetools --demo` N times (default 9) and a bare Qt Widgets window
with seven empty tabs, at the app's window size, as many times, taking turns,
and prints each one's time from start to first paint and their ratio (goal:
the app within 1.2 x the bare window); then the app's memory and CPU share while polling for S seconds
(default 60; goal: under 60 MB). PATH: the app and the floor window to measure
(default: the ones built here). Without a DISPLAY both draw on Qt's offscreen
platform.
)";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int main(int argc, char** argv) {
  if (const int code = mt::bench::HelpOrUsageError(argc, argv, kUsage, {"--runs", "--seconds", "--app", "--floor"}, true);
      code >= 0)
    return code;
  std::string app =
#ifdef MT_APP_PATH
      MT_APP_PATH;
#else
      "morvanetools";
#endif
  std::string floor =
#ifdef MT_FLOOR_PATH
      MT_FLOOR_PATH;
#else
      "app_startup_floor";
#endif
  int runs = 9;
  int seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--app")) app = argv[i + 1];
    else if (!std::strcmp(argv[i], "--floor")) floor = argv[i + 1];
  }
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::printf("app: %s (platform %s)\n", app.c_str(), std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "xcb");

  // The bare window opens at the app's size, so both fill as many pixels:
  // one start of the app (not counted) tells it.
  std::string size;
  if (StartToFirstPaint(app, {"--demo", "--exit-after-first-paint"}, &size) < 0 || size.find('x') == std::string::npos) {
    std::fprintf(stderr, "the app never reported its first paint and its window's size\n");
    return 1;
  }
  std::printf("window size %s (both)\n", size.c_str());

  // The two take turns, so both meet the machine in the same state.
  std::vector<double> appTimes, floorTimes;
  for (int r = 0; r < runs; ++r) {
    const double floorMs = StartToFirstPaint(floor, {"--size", size});
    const double appMs = StartToFirstPaint(app, {"--demo", "--exit-after-first-paint"});
    if (appMs < 0 || floorMs < 0) {
      std::fprintf(stderr, "run %d: %s never reported its first paint\n", r + 1, appMs < 0 ? "the app" : "the floor window");
      return 1;
    }
    appTimes.push_back(appMs);
    floorTimes.push_back(floorMs);
  }
  const double appMedian = Median(appTimes);
  const double floorMedian = Median(floorTimes);
  auto low = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  auto high = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("start to first painted window, %d runs each: app median %.0f ms (min %.0f, max %.0f), bare window "
              "with seven empty tabs median %.0f ms (min %.0f, max %.0f)\n",
              runs, appMedian, low(appTimes), high(appTimes), floorMedian, low(floorTimes), high(floorTimes));
  std::printf("first paint: %.2f x the bare window (goal <= 1.20 x: %.2f of the goal, %s); fastest runs %.2f x\n",
              appMedian / floorMedian, appMedian / floorMedian / 1.2, appMedian <= 1.2 * floorMedian ? "met" : "missed",
              low(appTimes) / low(floorTimes));

  Child child = Spawn(app, {"--demo", "--autostart"});
  const int warmUp = std::min(10, seconds / 3);
  std::this_thread::sleep_for(std::chrono::seconds(warmUp));
  const long ticks0 = CpuTicks(child.pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds - warmUp));
  const long ticks1 = CpuTicks(child.pid);
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const long rss = mt::bench::ResidentKb(child.pid);
  Finish(child, true);
  if (ticks0 < 0 || ticks1 < 0 || rss < 0) {
    std::fprintf(stderr, "the polling app ended early\n");
    return 1;
  }
  const double cpu = 100.0 * static_cast<double>(ticks1 - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
  const double mb = static_cast<double>(rss) / 1024;
  std::printf("resident memory after %d s of polling: %.1f MB (goal < 60 MB: %.2f x the goal, %s)\n", seconds, mb,
              mb / 60.0, mb < 60.0 ? "met" : "missed");
  std::printf("CPU while polling: %.2f %% of one core over %.0f s (goal < 2 %%)\n", cpu, elapsed);
  return 0;
}
