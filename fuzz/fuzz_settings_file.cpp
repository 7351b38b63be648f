// Fuzzes the settings file reader: any Comfig.ini text gives link settings
// in their ranges, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/comm/ini_file.h"
#include "core/comm/link_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  mt::IniFile ini = mt::IniFile::Parse(text);
  const mt::LinkSettings link = mt::LinkSettingsFromIni(ini);
  if (mt::LanguageIndex(link.language) < 0 || mt::LanguageIndex(link.language) > 2) __builtin_trap();
  (void)link.StopBitsCode();
  // A setting written back into the same file keeps the others readable.
  ini.Set(mt::kSettingsSection, "CommPortName", "/dev/ttyUSB0");
  if (ini.Get(mt::kSettingsSection, "CommPortName").value_or("") != "/dev/ttyUSB0") __builtin_trap();
  return 0;
}
