#pragma once
// Filling a catalogue text: values go into named placeholders ("{field}",
// "{min}"), never into printf conversions, so a text translated wrongly can
// at worst show a placeholder's name, never read a value of the wrong type.
// Numbers are formatted by the caller (with Printf where a fixed display
// format applies) and passed as text.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include "core/text/language.h"

namespace mt {

// One named value for a placeholder.
struct TextArg {
  TextArg(std::string_view placeholder, std::string_view text) : name(placeholder), value(text) {}
  TextArg(std::string_view placeholder, const std::string& text) : name(placeholder), value(text) {}
  TextArg(std::string_view placeholder, const char* text) : name(placeholder), value(text) {}
  template <typename Int, typename = std::enable_if_t<std::is_integral_v<Int>>>
  TextArg(std::string_view placeholder, Int number) : name(placeholder), value(std::to_string(number)) {}

  std::string_view name;
  std::string value;
};

// `text` with every "{name}" that has an argument replaced by its value, in
// one pass (a value that itself holds braces is not filled again). A
// placeholder without an argument stays as written.
std::string Fill(std::string_view text, std::initializer_list<TextArg> args);

// The catalogue text for `key` in `lang`, filled.
std::string TrFill(std::string_view key, Language lang, std::initializer_list<TextArg> args);

// The placeholder names `text` carries, sorted, each once: what a caller
// must fill and what every language of one key must agree on.
std::vector<std::string> PlaceholderNames(std::string_view text);

// True when `text` holds a printf conversion ("%d", "%02X", "%s", "%ld"):
// catalogue texts must not. A percent sign before a blank or a letter that
// is no conversion ("80% capacity", "80%容量") is text.
bool HasPrintfConversion(std::string_view text);

}  // namespace mt
