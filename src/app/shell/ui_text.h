#pragma once
// Catalogue texts as Qt strings, for the language index in force.
#include <QString>
#include <string>
#include <string_view>

#include "core/text/catalogue.h"

namespace mt::gui {

inline QString Qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
inline QString Qs(const std::string& utf8) { return QString::fromStdString(utf8); }
inline QString T(std::string_view key, Language lang) { return Qs(Tr(key, lang)); }
// Keys numbered by a suffix: "shell.tab.3".
inline QString Tn(std::string_view prefix, int n, Language lang) {
  return Qs(Tr(std::string(prefix) + "." + std::to_string(n), lang));
}

}  // namespace mt::gui
