#pragma once
// Link settings: which port the tool uses and how the line is set up, kept
// in "Comfig.ini", section "SerilSet", with the interface language.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text/language.h"

namespace mt {

struct LinkSettings {
  int portIndex = -1;        // "CommPortNum": -1 no port configured
  std::string portName;      // "CommPortName": the device path on POSIX
  uint32_t baudRate = 9600;  // "BaudRate"
  int parityIndex = 0;       // "ParityBit": 0 NONE, 1 Odd, 2 Even
  uint32_t dataBits = 8;     // "DataBit": shown only; the port always runs 8 bits
  int stopBitIndex = 0;      // "StopBit": 0 one, 1 two
  Language language = Language::kSimplified;  // "YuYuan": its number
  bool languageStored = false;  // the file holds "YuYuan" (else a first run: the system's language)
  bool readRtc = false;      // READ_RTC: not stored in the file

  bool HasPort() const { return portIndex >= 0 && !portName.empty(); }
  // The stop-bit code handed to SerialPort::Open: index 1 is two stop bits.
  int StopBitsCode() const { return stopBitIndex == 1 ? 2 : 0; }
};

inline constexpr const char* kSettingsFileName = "Comfig.ini";
inline constexpr const char* kSettingsSection = "SerilSet";

// Missing file or keys give the defaults; an out-of-range language becomes
// 0. With no language stored yet (a first run) the language is the
// system's (SystemLanguage).
LinkSettings LoadLinkSettings(const std::string& path);
// The keys of a settings file already read; no language stored leaves
// Simplified Chinese with languageStored false.
class IniFile;
LinkSettings LinkSettingsFromIni(const IniFile& ini);
// The keys of section "SerilSet" and their values as the file holds them
// for `settings`, in the order they are written.
std::vector<std::pair<std::string, std::string>> LinkSettingsKeys(const LinkSettings& settings);
// Writes the keys, keeping the rest of the file. False when it cannot be written.
bool SaveLinkSettings(const std::string& path, const LinkSettings& settings);

// Where "Comfig.ini" lives, one file for the app and bmsctl: beside the
// executable only when one is already there (a portable install), else
// $XDG_CONFIG_HOME/morvanetools (default ~/.config/morvanetools); on Windows
// %APPDATA%\morvanetools. The folder is created when needed. The path is
// UTF-8 (settings_path_posix.cpp, settings_path_win32.cpp).
std::string SettingsFilePath();
// The choice itself, without touching the disk beyond asking whether
// `exeDir` holds the file: `xdgConfigHome` and `home` are the environment's
// values (empty when unset).
std::string ChooseSettingsFilePath(const std::string& exeDir, const std::string& xdgConfigHome,
                                   const std::string& home);
// The same on Windows: `appData` is %APPDATA% (empty when unset, and then
// the current folder serves).
std::string ChooseWindowsSettingsFilePath(const std::string& exeDir, const std::string& appData);

// "串口号:COM%d,波特率:%ld,数据位:%d,校验位：%ld" with the port's name, or
// "无有效串口!" with none: the main window's link summary.
std::string LinkSummary(const LinkSettings& settings);

}  // namespace mt
