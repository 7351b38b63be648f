/*
 * Fills named placeholders in catalogue texts in one left-to-right pass, and provides the checks a
 * catalogue test needs: the placeholder names a text carries, and whether it holds a printf
 * conversion. NameLength is the one rule, shared by filling and listing, for what counts as a
 * placeholder.
 */
#include "core/text/fill.h"

#include <algorithm>
#include <cctype>

#include "core/text/catalogue.h"

namespace mt {
namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The length of the placeholder name starting after the '{' at `open`, or 0
// when what follows is not "name}".
size_t NameLength(std::string_view text, size_t open) {
  size_t end = open + 1;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  // An empty name ("{}"), a name that runs to the end of the text, or a name followed by anything
  // but '}' is no placeholder.
  if (end == open + 1 || end >= text.size() || text[end] != '}') return 0;
  return end - open - 1;
}

}  // namespace

std::string Fill(std::string_view text, std::initializer_list<TextArg> args) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    out.append(text, at, open - at);
    const size_t length = NameLength(text, open);
    const std::string_view name = length ? text.substr(open + 1, length) : std::string_view{};
    const TextArg* arg = nullptr;
    for (const TextArg& a : args) {
      // The loop does not stop at a match, so when two arguments share a name the last one wins.
      if (length && a.name == name) arg = &a;
    }
    if (arg) {
      out += arg->value;
      at = open + length + 2;
    } else {
      // An unfilled brace is copied and scanning resumes right after it, so "{{a}}" with a=1 gives
      // "{1}": the inner "{a}" still fills.
      out += '{';
      at = open + 1;
    }
  }
  if (at < text.size()) out.append(text, at, std::string_view::npos);
  return out;
}

std::string TrFill(std::string_view key, Language lang, std::initializer_list<TextArg> args) {
  return Fill(Tr(key, lang), args);
}

std::vector<std::string> PlaceholderNames(std::string_view text) {
  std::vector<std::string> names;
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const size_t length = NameLength(text, open);
    if (length) names.emplace_back(text.substr(open + 1, length));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool HasPrintfConversion(std::string_view text) {
  for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    size_t i = at + 1;
    // A blank after the sign is read as text ("80% capacity"), not as the blank flag.
    while (i < text.size() && std::string_view("-+#0").find(text[i]) != std::string_view::npos) ++i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' || text[i] == '*'))
      ++i;
    while (i < text.size() && std::string_view("hlLqjzt").find(text[i]) != std::string_view::npos) ++i;
    // The checks run in order: flags, then width and precision, then length letters, then the
    // conversion letter. "%02X" passes all four steps, and "%%" also counts.
    if (i < text.size() && std::string_view("diouxXeEfFgGaAcspn%").find(text[i]) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace mt
