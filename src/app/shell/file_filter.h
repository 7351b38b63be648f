#pragma once
// File-dialog filters are kept in the catalogue in their pair form,
// "Name(*.ext)|*.ext|All files(*.*)|*.*||": description, pattern, and so on,
// ended by an empty pair. Qt's dialogs take "Name (*.ext);;All files (*.*)".
#include <QString>
#include <string_view>

namespace mt::gui {

// The Qt filter for a pair-form filter: each description with its pattern.
// A description that already names its pattern in brackets keeps its text.
QString QtFileFilter(std::string_view pairs);

}  // namespace mt::gui
