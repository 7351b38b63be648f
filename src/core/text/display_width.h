#pragma once
// Columns a UTF-8 text takes on a terminal or in a fixed-width list: East
// Asian wide and full-width characters (Han, kana, Hangul, CJK punctuation,
// full-width forms) take two, combining marks none, everything else one.
// Every front end that lines texts up in columns uses this one rule, so a
// Chinese label pads the same in every table.
#include <cstddef>
#include <string>
#include <string_view>

namespace mt {

size_t DisplayWidth(std::string_view utf8);

// `text` followed by blanks up to `width` columns; unchanged when it is as
// wide already.
std::string PadToWidth(std::string_view text, size_t width);

}  // namespace mt
