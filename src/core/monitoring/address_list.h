#pragma once
// The single-board addresses a monitor run polls in turn: "3", "0-15",
// "0,2,5-7". Only slave addresses 0..15; each at most once, in the order given.
#include <string_view>
#include <vector>

namespace mt {

// False when the text is not such a list (empty, a value beyond 15, a
// reversed range, a repeated address).
bool ParseAddressList(std::string_view text, std::vector<int>& addresses);

}  // namespace mt
