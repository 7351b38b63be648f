#pragma once
// printf-style formatting into a std::string: the board tools' display and
// file formats ("%0.2f", "%02X", "%04d-%02d-%02d") are printf formats, so
// texts are built with the format exactly as the board's technicians know it.
#include <cstdio>
#include <string>

namespace mt {

template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char small[128];
  const int n = std::snprintf(small, sizeof small, format, args...);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace mt
