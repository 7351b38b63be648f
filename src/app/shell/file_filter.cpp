#include "app/shell/file_filter.h"

#include <QStringList>

namespace mt::gui {

QString QtFileFilter(std::string_view pairs) {
  const QStringList parts = QString::fromUtf8(pairs.data(), static_cast<qsizetype>(pairs.size())).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    if (description.isEmpty()) break;  // the closing empty pair
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');  // several patterns: "*.hex;*.ihx"
    // Qt takes the patterns from the brackets at the end of the text.
    const QString bracketed = "(" + patterns + ")";
    filters << (description.endsWith(bracketed) ? description : description + " " + bracketed);
  }
  return filters.join(";;");
}

}  // namespace mt::gui
