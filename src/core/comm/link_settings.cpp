/*
 * Maps LinkSettings to the keys of section "SerilSet" and back through IniFile, and chooses where
 * the settings file lives. Reading takes each key with its default, then ties the port index to
 * the port name. Saving reloads the file and sets each key in turn, so other keys and sections
 * remain. The path choosers use an existing file beside the executable first, else a per-user
 * folder, else the current folder.
 */
#include "core/comm/link_settings.h"

#include <filesystem>
#include <system_error>

#include "core/comm/ini_file.h"
#include "core/files/native_path.h"

namespace mt {
namespace fs = std::filesystem;

LinkSettings LoadLinkSettings(const std::string& path) {
  LinkSettings s = LinkSettingsFromIni(IniFile::Load(path));
  // The system language is used only when the file holds no "YuYuan" key, not when it holds 0.
  if (!s.languageStored) s.language = SystemLanguage();
  return s;
}

LinkSettings LinkSettingsFromIni(const IniFile& ini) {
  LinkSettings s;
  s.portIndex = static_cast<int>(ini.GetInt(kSettingsSection, "CommPortNum", -1));
  s.baudRate = static_cast<uint32_t>(ini.GetInt(kSettingsSection, "BaudRate", 9600));
  s.parityIndex = static_cast<int>(ini.GetInt(kSettingsSection, "ParityBit", 0));
  s.dataBits = static_cast<uint32_t>(ini.GetInt(kSettingsSection, "DataBit", 8));
  s.stopBitIndex = static_cast<int>(ini.GetInt(kSettingsSection, "StopBit", 0));
  s.language = LanguageFromIndex(static_cast<int>(ini.GetInt(kSettingsSection, "YuYuan", 0)));
  // GetInt's fallback of 0 cannot tell a stored 0 from a missing key, hence the separate Get.
  s.languageStored = ini.Get(kSettingsSection, "YuYuan").has_value();
  s.portName = ini.Get(kSettingsSection, "CommPortName").value_or("");
  // No stored name means no port, whatever the index says.
  if (s.portName.empty()) s.portIndex = -1;
  // A name with a negative index gets index 0, so CommPortNum=-1 with a port name still loads as a
  // usable port.
  if (s.portIndex < 0 && !s.portName.empty()) s.portIndex = 0;
  return s;
}

std::vector<std::pair<std::string, std::string>> LinkSettingsKeys(const LinkSettings& s) {
  // The same rule when writing, so reading the file back gives the same HasPort result.
  const int index = s.portName.empty() ? -1 : (s.portIndex < 0 ? 0 : s.portIndex);
  return {{"CommPortNum", std::to_string(index)},       {"BaudRate", std::to_string(s.baudRate)},
          {"ParityBit", std::to_string(s.parityIndex)},  {"DataBit", std::to_string(s.dataBits)},
          {"StopBit", std::to_string(s.stopBitIndex)},   {"YuYuan", std::to_string(LanguageIndex(s.language))},
          {"CommPortName", s.portName}};
}

bool SaveLinkSettings(const std::string& path, const LinkSettings& s) {
  // Reloading keeps keys and sections LinkSettings does not own; a missing file starts empty.
  IniFile ini = IniFile::Load(path);
  for (const auto& [key, value] : LinkSettingsKeys(s)) ini.Set(kSettingsSection, key, value);
  return ini.Save(path);
}

std::string ChooseSettingsFilePath(const std::string& exeDir, const std::string& xdgConfigHome,
                                   const std::string& home) {
  std::error_code ec;
  if (!exeDir.empty()) {
    const fs::path beside = fs::path(exeDir) / kSettingsFileName;
    // The error_code overload makes an unreadable location count as no file instead of throwing.
    if (fs::is_regular_file(beside, ec)) return beside.string();
  }
  // XDG: a relative $XDG_CONFIG_HOME is invalid and ignored.
  fs::path dir;
  if (!xdgConfigHome.empty() && fs::path(xdgConfigHome).is_absolute()) {
    dir = fs::path(xdgConfigHome) / "morvanetools";
  } else if (!home.empty()) {
    dir = fs::path(home) / ".config" / "morvanetools";
  } else {
    // With neither variable usable the current folder serves; if that fails, current_path gives an
    // empty path and the result is the bare file name.
    dir = fs::current_path(ec);
  }
  // Only builds the path: XDG "/x" gives "/x/morvanetools/Comfig.ini", and HOME "/h" gives
  // "/h/.config/morvanetools/Comfig.ini".
  return (dir / kSettingsFileName).string();
}

std::string ChooseWindowsSettingsFilePath(const std::string& exeDir, const std::string& appData) {
  std::error_code ec;
  if (!exeDir.empty()) {
    const fs::path beside = NativePath(exeDir) / kSettingsFileName;
    if (fs::is_regular_file(beside, ec)) return Utf8Path(beside);
  }
  // %APPDATA% is an absolute path (C:\Users\...\AppData\Roaming); anything
  // else is not used.
  const fs::path roaming = NativePath(appData);
  const bool usable = !appData.empty() && roaming.is_absolute();
  // Without a usable %APPDATA% the file goes in the current folder.
  const fs::path dir = usable ? roaming / "morvanetools" : fs::current_path(ec);
  return Utf8Path(dir / kSettingsFileName);
}

std::string LinkSummary(const LinkSettings& s) {
  // The parity is shown as its stored number, not as a name.
  if (!s.HasPort()) return "无有效串口!";
  return "串口号:" + s.portName + ",波特率:" + std::to_string(s.baudRate) +
         ",数据位:" + std::to_string(s.dataBits) + ",校验位：" + std::to_string(s.parityIndex);
}

}  // namespace mt
