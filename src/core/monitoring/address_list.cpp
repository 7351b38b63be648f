/*
 * Cuts the text at commas, reads each item as one address or a dash range, expands ranges in order
 * into a local list and hands that list over only when the whole text reads.
 */
#include "core/monitoring/address_list.h"

#include <algorithm>
#include <charconv>

namespace mt {
namespace {

bool ParseAddress(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole item must be consumed and land in 0..15, so blanks and empty items fail: " 3", ""
  // and "-1" are all refused.
  return ec == std::errc{} && end == text.data() + text.size() && value >= 0 && value <= 15;
}

}  // namespace

bool ParseAddressList(std::string_view text, std::vector<int>& addresses) {
  std::vector<int> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) return false;  // "1,"
    int first = 0, last = 0;
    if (const size_t dash = item.find('-'); dash != std::string_view::npos) {
      if (!ParseAddress(item.substr(0, dash), first) || !ParseAddress(item.substr(dash + 1), last) || last < first) {
        return false;
      }
    } else {
      if (!ParseAddress(item, first)) return false;
      last = first;
    }
    for (int a = first; a <= last; ++a) {
      // "1,0-2" fails here when 1 comes round a second time.
      if (std::find(out.begin(), out.end(), a) != out.end()) return false;
      out.push_back(a);
    }
  }
  if (out.empty()) return false;
  addresses = std::move(out);
  return true;
}

}  // namespace mt
