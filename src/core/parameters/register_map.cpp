/*
 * Holds the constant tables for the parameter registers and the page built on them, and answers
 * lookups into them. kMap gives each .fig value line a register, the half it occupies, a file key,
 * a control number, a unit code, signedness, a display unit, a default text, a fill number and two
 * flags. kBits names the function bits, kLists describes the choice lists, and kAlarmRows pairs
 * each alarm key with its release key. The lookups scan in table order and return the first match.
 * FileLine takes a row's number from its position, so reordering kMap changes both the file layout
 * and which row a lookup finds.
 */
#include "core/parameters/register_map.h"

#include <array>

namespace mt {
namespace {

using U = UnitCode;
using H = RegisterHalf;

// .fig line order: line 2 is the first row.
constexpr RegisterField kMap[] = {
    // reg, half, key, control, code, signed, unit, default, fill, tab, alarm
    {0x10, H::kWord, "DesignCapacity", 1023, U::k10Mah, false, "mAh", "10000", 8, false, false},
    {0x11, H::kWord, "CycleCapacity", 1120, U::k10Mah, false, "mAh", "8000", 8, false, false},
    {0x12, H::kWord, "FullChargeVol", 1121, U::kMv, false, "mV", "4150", 8, false, false},
    {0x13, H::kWord, "ChargeEndVol", 1122, U::kMv, false, "mV", "3000", 8, false, false},
    {0x14, H::kWord, "DischargingRate", 1123, U::kTenths, false, "%", "0.1", 8, false, false},
    {0x15, H::kWord, "ManufactureDate", 1026, U::kDate, false, "", "", 8, false, false},
    {0x16, H::kWord, "SerialNumber", 1112, U::kNumber, false, "", "0", 8, false, false},
    {0x17, H::kWord, "CycleCount", 1030, U::kNumber, false, "", "0", 8, false, false},
    {0x18, H::kWord, "ChgOverTemp", 1064, U::kDeciKelvin, false, "°C", "65", 8, false, false},
    {0x19, H::kWord, "ChgOTRelease", 1065, U::kDeciKelvin, false, "°C", "55", 8, false, false},
    {0x1A, H::kWord, "ChgLowTemp", 1067, U::kDeciKelvin, true, "°C", "-1", 8, false, false},
    {0x1B, H::kWord, "ChgUTRelease", 1068, U::kDeciKelvin, true, "°C", "5", 8, false, false},
    {0x1C, H::kWord, "DisOverTemp", 1070, U::kDeciKelvin, false, "°C", "70", 8, false, false},
    {0x1D, H::kWord, "DsgOTRelease", 1071, U::kDeciKelvin, false, "°C", "60", 8, false, false},
    {0x1E, H::kWord, "DisLowTemp", 1073, U::kDeciKelvin, true, "°C", "-10", 8, false, false},
    {0x1F, H::kWord, "DsgUTRelease", 1074, U::kDeciKelvin, true, "°C", "0", 8, false, false},
    {0x20, H::kWord, "PackOverVoltage", 1058, U::k10Mv, false, "mV", "58000", 8, false, false},
    {0x21, H::kWord, "PackOVRelease", 1059, U::k10Mv, false, "mV", "55000", 8, false, false},
    {0x22, H::kWord, "PackUnderVoltage", 1061, U::k10Mv, false, "mV", "43000", 8, false, false},
    {0x23, H::kWord, "PackUVRelease", 1062, U::k10Mv, false, "mV", "45000", 8, false, false},
    {0x24, H::kWord, "CellOverVoltage", 1052, U::kMv, false, "mV", "4250", 8, false, false},
    {0x25, H::kWord, "CellOVRelease", 1053, U::kMv, false, "mV", "4150", 8, false, false},
    {0x26, H::kWord, "CellUnderVoltage", 1055, U::kMv, false, "mV", "2500", 8, false, false},
    {0x27, H::kWord, "CellUVRelease", 1056, U::kMv, false, "mV", "2800", 8, false, false},
    {0x28, H::kWord, "OverChargeCurrent", 1076, U::k10Ma, false, "mA", "5000", 8, false, false},
    {0x29, H::kWord, "OverDisCurrent", 1079, U::kNeg10Ma, false, "mA", "10000", 8, false, false},
    {0x2A, H::kWord, "BalanceStartVoltage", 1107, U::kMv, false, "mV", "3600", 8, false, false},
    {0x2B, H::kWord, "BalanceWindow", 1108, U::kMv, false, "mV", "50", 8, false, false},
    {0x2C, H::kWord, "SenseResistor", 1109, U::kTenths, false, "mΩ", "2.5", 8, false, false},
    {0x2D, H::kWord, "BatteryConfig", 0, U::kFunctionBits, false, "", "", 8, false, false},
    {0x2E, H::kWord, "NtcConfig", 0, U::kZero, false, "", "0", 8, false, false},
    {0x2F, H::kWord, "PackNum", 1110, U::kCellCount, false, "", "", 8, false, false},
    {0x30, H::kWord, "fet_ctrl_time_set", 1128, U::kSeconds, false, "s", "30", 8, false, false},
    {0x31, H::kWord, "led_disp_time_set", 1129, U::kSeconds, false, "s", "10", 8, false, false},
    {0x32, H::kWord, "VoltageCap80", 1124, U::kMv, false, "mV", "3900", 8, false, false},
    {0x33, H::kWord, "VoltageCap60", 1125, U::kMv, false, "mV", "3800", 8, false, false},
    {0x34, H::kWord, "VoltageCap40", 1126, U::kMv, false, "mV", "3600", 8, false, false},
    {0x35, H::kWord, "VoltageCap20", 1127, U::kMv, false, "mV", "3300", 8, false, false},
    {0x36, H::kWord, "HardCellOverVoltage", 1088, U::kMv, false, "mV", "4400", 8, false, false},
    {0x37, H::kWord, "HardCellUnderVoltage", 1087, U::kMv, false, "mV", "2200", 8, false, false},
    {0x38, H::kHigh, "HardChgOverCurrent", 0, U::kCoded, false, "", "", 8, false, false},
    {0x38, H::kLow, "HardDsgOverCurrent", 0, U::kCoded, false, "", "", 8, false, false},
    {0x39, H::kHigh, "HardTime", 0, U::kCoded, false, "", "", 8, false, false},
    {0x39, H::kLow, "SCReleaseTime", 1089, U::kListIndex, false, "s", "", 8, false, false},
    {0x3A, H::kHigh, "ChgUTDelay", 1069, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3A, H::kLow, "ChgOTDelay", 1066, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3B, H::kHigh, "DsgUTDelay", 1075, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3B, H::kLow, "DsgOTDelay", 1072, U::kSeconds, false, "s", "4", 8, false, false},
    {0x3C, H::kHigh, "PackUVDelay", 1063, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3C, H::kLow, "PackOVDelay", 1060, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3D, H::kHigh, "CellUVDelay", 1057, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3D, H::kLow, "CellOVDelay", 1054, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3E, H::kHigh, "ChgOCDelay", 1078, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3E, H::kLow, "ChgOCRDelay", 1077, U::kSeconds, false, "s", "15", 8, false, false},
    {0x3F, H::kHigh, "DsgOCDelay", 1081, U::kSeconds, false, "s", "5", 8, false, false},
    {0x3F, H::kLow, "DsgOCRDelay", 1080, U::kSeconds, false, "s", "32", 8, false, false},
    {0xA0, H::kText, "ManufacturerName", 1113, U::kText, false, "", "ABCDEF", 7, false, false},
    {0xA1, H::kText, "DeviceName", 1114, U::kText, false, "", "", 13, false, false},
    {0xA2, H::kText, "BarCode", 1116, U::kText, false, "", "", 16, false, false},
    {0x60, H::kWord, "AIROT", 1092, U::kDeciKelvin, true, "°C", "60", 8, false, false},
    {0x61, H::kWord, "Airot_r", 1093, U::kDeciKelvin, true, "°C", "55", 8, false, false},
    {0x62, H::kWord, "AIROT_T", 1094, U::kSeconds, true, "s", "5", 8, true, false},
    {0x63, H::kWord, "AIRuT", 1095, U::kDeciKelvin, true, "°C", "-10", 8, false, false},
    {0x64, H::kWord, "Airut_r", 1096, U::kDeciKelvin, true, "°C", "0", 8, false, false},
    {0x65, H::kWord, "AIRuT_T", 1097, U::kSeconds, true, "s", "5", 8, true, false},
    {0x66, H::kWord, "PCBOT", 1098, U::kDeciKelvin, true, "°C", "80", 8, false, false},
    {0x67, H::kWord, "PCBot_r", 1099, U::kDeciKelvin, true, "°C", "70", 8, false, false},
    {0x68, H::kWord, "PCBOT_T", 1119, U::kSeconds, true, "s", "5", 8, true, false},
    {0x6B, H::kWord, "Alarm_cell_ov", 1337, U::kMv, false, "mV", "3700", 8, false, true},
    {0x6C, H::kWord, "Alarm_cell_ov_r", 1340, U::kMv, false, "mV", "3600", 8, false, true},
    {0x69, H::kWord, "Alarm_cell_uv", 1339, U::kMv, false, "mV", "2800", 8, false, true},
    {0x6A, H::kWord, "Alarm_cell_Uv_r", 1338, U::kMv, false, "mV", "2900", 8, false, true},
    {0x6F, H::kWord, "Alarm_PACK_OV", 1343, U::k10Mv, false, "mV", "57600", 8, false, true},
    {0x70, H::kWord, "Alarm_PACKOV_R", 1344, U::k10Mv, false, "mV", "55200", 7, false, true},
    {0x6D, H::kWord, "Alarm_PACKUV", 1341, U::k10Mv, false, "mV", "48000", 8, false, true},
    {0x6E, H::kWord, "Alarm_PACKUV_R", 1342, U::k10Mv, false, "mV", "50000", 8, false, true},
    {0x71, H::kWord, "Alarm_CHGOC", 1345, U::k10Ma, false, "mA", "20000", 7, false, true},
    {0x72, H::kWord, "Alarm_CHGOC_R", 1346, U::k10Ma, false, "mA", "20000", 8, false, true},
    {0x73, H::kWord, "Alarm_DSGOC", 1347, U::kNeg10Ma, false, "mA", "55000", 8, false, true},
    {0x74, H::kWord, "Alarm_DSGOC_R", 1348, U::kNeg10Ma, false, "mA", "50000", 8, false, true},
    {0x75, H::kWord, "Alarm_CHGOT", 1349, U::kDeciKelvin, true, "°C", "55", 8, false, true},
    {0x76, H::kWord, "Alarm_CHGOT_R", 1350, U::kDeciKelvin, true, "°C", "50", 8, false, true},
    {0x79, H::kWord, "Alarm_DSGOT", 1353, U::kDeciKelvin, true, "°C", "55", 8, false, true},
    {0x7A, H::kWord, "Alarm_DSGOT_R", 1354, U::kDeciKelvin, true, "°C", "50", 8, false, true},
    {0x77, H::kWord, "Alarm_CHGUT", 1351, U::kDeciKelvin, true, "°C", "0", 8, false, true},
    {0x78, H::kWord, "Alarm_CHGUT_R", 1352, U::kDeciKelvin, true, "°C", "5", 8, false, true},
    {0x7B, H::kWord, "Alarm_DSGUT", 1355, U::kDeciKelvin, true, "°C", "-25", 8, false, true},
    {0x7C, H::kWord, "Alarm_DSGUT_R", 1356, U::kDeciKelvin, true, "°C", "-20", 8, false, true},
    {0x7D, H::kWord, "Alarm_AIROT", 1357, U::kDeciKelvin, true, "°C", "60", 8, false, true},
    {0x7E, H::kWord, "Alarm_AIROT_R", 1358, U::kDeciKelvin, true, "°C", "50", 8, false, true},
    {0x7F, H::kWord, "Alarm_AIRUT", 1359, U::kDeciKelvin, true, "°C", "-5", 8, false, true},
    {0x80, H::kWord, "Alarm_AIRUT_r", 1360, U::kDeciKelvin, true, "°C", "0", 8, false, true},
    {0x81, H::kWord, "Alarm_PCB_OT", 1361, U::kDeciKelvin, true, "°C", "75", 8, false, true},
    {0x82, H::kWord, "Alarm_PCB_OT_r", 1362, U::kDeciKelvin, true, "°C", "70", 8, false, true},
    {0x83, H::kWord, "Alarm_DIFF_uv", 1363, U::kMv, false, "mV", "250", 8, false, true},
    {0x84, H::kWord, "Alarm_DIFF_r", 1364, U::kMv, false, "mV", "200", 8, false, true},
    {0x85, H::kWord, "Alarm_SOC", 1365, U::kPercent, false, "%", "0", 8, false, true},
    {0x86, H::kWord, "Alarm_SOC_r", 1366, U::kPercent, false, "%", "5", 8, false, true},
};
static_assert(std::size(kMap) == 98, "the .fig file has 98 value lines after its type line");

// Eleven function bits, numbered 0..10 in array order. Each has a control number and the text that
// the page uses as its check box name.
constexpr FunctionBit kBits[] = {
    {0, 1100, "KEY_DFET"}, {1, 1101, "SC_LOAD"}, {2, 1106, "BAL_EN"},   {3, 1103, "CHG_BAL"},
    {4, 1104, "LED_EN"},   {5, 1105, "LED_NUM"}, {6, 1102, "RTC"},      {7, 1117, "NO_LIMIT"},
    {8, 1118, "CHG_EN"},   {9, 1347, "CHG_HOT"}, {10, 1130, "BUZZER"},
};

// ListInfo indexes this table by the PageList value, so row n must describe the list whose enum
// value is n. Only PackNum and SCReleaseTime share a file key with a kMap row. The other six keys
// belong to the lists alone and are found through FindListByKey, never FindFieldByKey.
constexpr PageListInfo kLists[] = {
    {PageList::kCellCount, 1110, "PackNum", "param.label.PackNum", "", 12},
    {PageList::kScRelease, 1089, "SCReleaseTime", "param.label.SCReleaseTime", "s", 2},
    {PageList::kDsgOc2, 1083, "DSGOCP2", "param.list.DSGOCP2", "A", 2},
    {PageList::kOc2Delay, 1084, "OCP2Delay", "param.list.OCP2Delay", "ms", 3},
    {PageList::kShortCircuit, 1085, "ShortCircuit", "param.list.ShortCircuit", "A", 5},
    {PageList::kScDelay, 1086, "SCtDelay", "param.list.SCtDelay", "µs", 3},
    {PageList::kOvpDelay, 1090, "OVPdelay", "param.list.OVPdelay", "s", 2},
    {PageList::kUvpDelay, 1091, "UVPdelay", "param.list.UVPdelay", "s", 2},
};

// Fifteen rows, each with a text key, a threshold key, a release key and a unit. The threshold and
// release keys must match kMap file keys exactly, case included (for example "Alarm_cell_Uv_r" and
// "Alarm_AIRUT_r"), because FindFieldByKey compares them byte for byte. The order here is the
// page's, with under-voltage before over-voltage, not kMap's.
constexpr AlarmRow kAlarmRows[] = {
    {"param.alarm.1", "Alarm_cell_uv", "Alarm_cell_Uv_r", "mV"},
    {"param.alarm.2", "Alarm_cell_ov", "Alarm_cell_ov_r", "mV"},
    {"param.alarm.3", "Alarm_PACKUV", "Alarm_PACKUV_R", "mV"},
    {"param.alarm.4", "Alarm_PACK_OV", "Alarm_PACKOV_R", "mV"},
    {"param.alarm.5", "Alarm_CHGOC", "Alarm_CHGOC_R", "mA"},
    {"param.alarm.6", "Alarm_DSGOC", "Alarm_DSGOC_R", "mA"},
    {"param.alarm.7", "Alarm_CHGOT", "Alarm_CHGOT_R", "°C"},
    {"param.alarm.8", "Alarm_CHGUT", "Alarm_CHGUT_R", "°C"},
    {"param.alarm.9", "Alarm_DSGOT", "Alarm_DSGOT_R", "°C"},
    {"param.alarm.10", "Alarm_DSGUT", "Alarm_DSGUT_R", "°C"},
    {"param.alarm.11", "Alarm_AIROT", "Alarm_AIROT_R", "°C"},
    {"param.alarm.12", "Alarm_AIRUT", "Alarm_AIRUT_r", "°C"},
    {"param.alarm.13", "Alarm_PCB_OT", "Alarm_PCB_OT_r", "°C"},
    {"param.alarm.14", "Alarm_DIFF_uv", "Alarm_DIFF_r", "mV"},
    {"param.alarm.15", "Alarm_SOC", "Alarm_SOC_r", "%"},
};

}  // namespace

// The whole table, in file line order.
std::span<const RegisterField> RegisterMap() { return kMap; }

// The pointer difference gives the row index, so kMap[0] gives 2 and kMap[97] gives 99. The field
// must be an element of kMap, such as one returned by RegisterMap or a Find function; any other
// reference makes the subtraction meaningless.
int FileLine(const RegisterField& field) { return static_cast<int>(&field - kMap) + 2; }

// Exact, case-sensitive match on the file key, returning the first row found or nullptr. The date
// edit keys ManufactureYear, ManufactureMonth and ManufactureDay are not rows, so they give
// nullptr; only ManufactureDate is.
const RegisterField* FindFieldByKey(std::string_view fileKey) {
  for (const auto& f : kMap) {
    if (fileKey == f.fileKey) return &f;
  }
  return nullptr;
}

// Split registers need the right half. FindField(0x38, kHigh) gives HardChgOverCurrent and kLow
// gives HardDsgOverCurrent, while asking for kWord at 0x38 gives nullptr. The text registers match
// only with kText.
const RegisterField* FindField(uint8_t reg, RegisterHalf half) {
  for (const auto& f : kMap) {
    if (f.reg == reg && f.half == half) return &f;
  }
  return nullptr;
}

// The label key is built from the file key, so DesignCapacity gives "param.label.DesignCapacity".
// The PackNum and SCReleaseTime list rows name the same keys.
std::string LabelKey(const RegisterField& field) { return std::string("param.label.") + field.fileKey; }

std::span<const FunctionBit> FunctionBits() { return kBits; }

std::span<const PageListInfo> PageLists() { return kLists; }

// There is no bounds check, so `list` must be one of the eight values the table covers.
const PageListInfo& ListInfo(PageList list) { return kLists[static_cast<size_t>(list)]; }

// Matches the list's file key exactly, as in "ShortCircuit", and returns nullptr for any other
// key. PackNum is found both here and by FindFieldByKey.
const PageListInfo* FindListByKey(std::string_view key) {
  for (const auto& l : kLists) {
    if (key == l.key) return &l;
  }
  return nullptr;
}

// The alarm rows in the page's order.
std::span<const AlarmRow> AlarmRows() { return kAlarmRows; }

}  // namespace mt
