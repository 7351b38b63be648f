// morvanetools-plot: draws a saved live-data log (with its follow-on files)
// as the app's trend chart into a PNG, without a display. bmsctl plot runs
// it, so that bmsctl itself carries no GUI library; it ships with the
// desktop app, in the app's private folder, and is not meant to be run by
// hand:
//
//   morvanetools-plot --lang CODE --series NAME --width W --height H -- LOG PNG
//
// Exit codes are bmsctl's: 0 written, 1 the PNG could not be written, 2 the
// command line or the log refused (nothing written). A failure is told in one
// line on stderr, in the language given.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/trends/trend_render.h"
#include "core/comm/link_settings.h"
#include "core/monitoring/live_log_reader.h"
#include "core/monitoring/log_read_messages.h"
#include "core/monitoring/trend_model.h"
#include "core/monitoring/trend_series.h"
#include "core/text/catalogue.h"
#include "core/text/fill.h"
#include "core/text/language.h"

namespace {

constexpr int kWritten = 0;
constexpr int kWriteFailed = 1;
constexpr int kRefused = 2;

struct Request {
  mt::Language lang = mt::Language::kEnglish;
  mt::TrendPanel panel = mt::TrendPanel::kCells;
  int width = 1280;
  int height = 720;
  std::string log;
  std::string png;
};

std::optional<int> Number(std::string_view text, int least, int most) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) return std::nullopt;
  return value;
}

// The command line as bmsctl writes it; anything else is refused whole.
std::optional<Request> ParseRequest(int argc, char** argv) {
  Request r;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (arg == "--lang") {
      const auto lang = mt::ParseLanguage(value);
      if (!lang) return std::nullopt;
      r.lang = *lang;
    } else if (arg == "--series") {
      const auto panel = mt::TrendPanelFromName(value);
      if (!panel) return std::nullopt;
      r.panel = *panel;
    } else if (arg == "--width") {
      const auto width = Number(value, 320, 8000);
      if (!width) return std::nullopt;
      r.width = *width;
    } else if (arg == "--height") {
      const auto height = Number(value, 200, 8000);
      if (!height) return std::nullopt;
      r.height = *height;
    } else {
      return std::nullopt;
    }
  }
  if (i + 3 != argc) return std::nullopt;
  r.log = argv[i + 1];
  r.png = argv[i + 2];
  if (r.log.empty() || r.png.empty()) return std::nullopt;
  return r;
}

void PrintFailure(const std::string& message) { std::fprintf(stderr, "morvanetools-plot: %s\n", message.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Request> request = ParseRequest(argc, argv);
  if (!request) {
    // Someone ran it by hand: told in the language of the settings file.
    PrintFailure(std::string(mt::Tr("cli.plot.program_usage", mt::LoadLinkSettings(mt::SettingsFilePath()).language)));
    return kRefused;
  }
  const Request& r = *request;
  mt::TrendModel model(1);
  mt::LogReadReport report;
  const mt::LogReadOutcome outcome = mt::ReadLiveLog(r.log, model, report);
  if (outcome != mt::LogReadOutcome::kRead) {
    PrintFailure(mt::LogReadFailureText(outcome, r.log, report, r.lang));
    return kRefused;
  }
  if (model.Empty()) {
    PrintFailure(mt::TrFill("cli.plot.empty", r.lang, {{"file", r.log}}));
    return kRefused;
  }
  if (!mt::gui::RenderTrendPng(model, r.panel, r.width, r.height, r.lang, r.png)) {
    PrintFailure(mt::TrFill("trend.write_failed", r.lang, {{"file", r.png}}));
    return kWriteFailed;
  }
  return kWritten;
}
