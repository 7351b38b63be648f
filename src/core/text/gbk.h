#pragma once
// GBK, the code page of the spreadsheet files (live log, history export)
// that the tool writes for Chinese Windows systems.
#include <string>
#include <string_view>

namespace mt {

// UTF-8 -> GBK. Characters GBK lacks become '?'.
std::string Utf8ToGbk(std::string_view utf8);
// GBK -> UTF-8. Invalid sequences become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace mt
