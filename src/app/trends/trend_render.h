#pragma once
// Drawing a saved history to a PNG without a display, for the chart program
// that bmsctl plot runs: a plain interface, with no Qt header.
#include <string>

#include "core/monitoring/trend_model.h"
#include "core/monitoring/trend_series.h"
#include "core/text/language.h"

namespace mt::gui {

// Renders the whole of `model` as `panel` into a PNG of width x height at
// `path`, written whole (the old file or the new one, never half of it).
// Starts Qt on its offscreen platform when no application runs. False when
// the file cannot be written.
[[nodiscard]] bool RenderTrendPng(const TrendModel& model, TrendPanel panel, int width, int height, Language lang,
                                  const std::string& path);

}  // namespace mt::gui
