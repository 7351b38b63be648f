/*
 * Supplies the monitoring texts: the polling cycle's status line, the protection and alarm
 * captions by bit, the pack information page's captions, column titles and on/off values, and the
 * live data log's texts. The number in protect.N and alarm.N is the bit: 0 to 15 for the 16
 * protection keys and 0 to 14 for the 15 alarm keys. For example, protection bit 10 reads
 * protect.10, the short-circuit caption. poll.status keys exist only for 1, 10, 20, 40, 45 and 50,
 * and 40, 45 and 50 share one text. The protect, alarm and pack summary captions end in a colon,
 * so the value shown beside them follows it.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// Status line texts of the polling cycle, and the pack's protection and
// alarm captions by bit.
constexpr TextTriple kTexts[] = {
    {"poll.no_port", "无有效COM口，请在“通讯口设置”中选择串口", "無有效COM口，請在「通訊口設定」中選擇串口",
     "No serial port is set up. Choose one under CommPort."},
    {"poll.stopped", "扫描停止!", "掃描停止!", "Reading stopped."},
    {"poll.status.1", "打开通讯口错误", "打開通訊口錯誤", "Cannot open the port"},
    {"poll.status.10", "正在读取设备....", "正在讀取設備....", "Reading device...."},
    {"poll.status.20", "读取设备失败,数据错误或者通讯未连接....", "讀取設備失敗,數據錯誤或者通訊未連接....",
     "Reading the device failed: no answer or bad data. Check the cable, the port settings and the address...."},
    {"poll.status.40", "读取设备成功....", "讀取設備成功....", "Device read successfully...."},
    {"poll.status.45", "读取设备成功....", "讀取設備成功....", "Device read successfully...."},
    {"poll.status.50", "读取设备成功....", "讀取設備成功....", "Device read successfully...."},

    {"protect.0", "单体过压保护:", "單體過壓保護:", "CELL OVP:"},
    {"protect.1", "单体欠压保护:", "單體欠壓保護:", "CELL UVP:"},
    {"protect.2", "整组过压保护:", "整組過壓保護:", "PACK OVP:"},
    {"protect.3", "整组欠压保护:", "整組欠壓保護:", "PACK UVP:"},
    {"protect.4", "充电高温保护:", "充電高溫保護:", "CHG OTP:"},
    {"protect.5", "充电低温保护:", "充電低溫保護:", "CHG UTP:"},
    {"protect.6", "放电高温保护:", "放電高溫保護:", "DSG OTP:"},
    {"protect.7", "放电低温保护:", "放電低溫保護:", "DSG UTP:"},
    {"protect.8", "充电过流保护:", "充電過流保護:", "CHG OCP:"},
    {"protect.9", "放电过流保护:", "放電過流保護:", "DSG OCP:"},
    {"protect.10", "短路保护:", "短路保護:", "SHORT CIRCUIT:"},
    {"protect.11", "检测芯片错误:", "檢測晶片錯誤:", "AFE ERROR:"},
    {"protect.12", "保护板锁定:", "保護板鎖定:", "SOFT LOCK:"},
    {"protect.13", "环境高温保护:", "環境高溫保護:", "AIR OTP:"},
    {"protect.14", "环境低温保护:", "環境低溫保護:", "AIR UTP:"},
    {"protect.15", "PCB高温保护:", "PCB高溫保護:", "PCB OTP:"},

    {"alarm.0", "单体低压告警:", "單體低壓告警:", "Alarm_Cell_UV:"},
    {"alarm.1", "单体高压告警:", "單體高壓告警:", "Alarm_Cell_OV:"},
    {"alarm.2", "整组低压告警:", "整組低壓告警:", "Alarm_PACK_UV:"},
    {"alarm.3", "整组高压告警:", "整組高壓告警:", "Alarm_Pack_OV:"},
    {"alarm.4", "充电电流大告警:", "充電電流大告警:", "Alarm_CHG_OC:"},
    {"alarm.5", "放电电流大告警:", "放電電流大告警:", "Alarm_DSG_OC:"},
    {"alarm.6", "充电高温告警:", "充電高溫告警:", "Alarm_CHG_OT:"},
    {"alarm.7", "充电低温告警:", "充電低溫告警:", "Alarm_CHG_UT:"},
    {"alarm.8", "放电高温告警:", "放電高溫告警:", "Alarm_DSG_OT:"},
    {"alarm.9", "放电低温告警:", "放電低溫告警:", "Alarm_DSG_UT:"},
    {"alarm.10", "环境高温告警:", "環境高溫告警:", "Alarm_Air_OT:"},
    {"alarm.11", "环境低温告警:", "環境低溫告警:", "Alarm_Air_UT:"},
    {"alarm.12", "PCB高温告警:", "PCB高溫告警:", "Alarm_PCB_OT:"},
    {"alarm.13", "单体压差大:", "單體壓差大:", "Alarm_Diff_Vol:"},
    {"alarm.14", "容量低告警:", "容量低告警:", "Alarm_Low_SOC:"},

    // Pack information page: summary captions, cell list column titles and
    // the fixed texts of its "other" column.
    {"pack.voltage", "总电压:", "總電壓:", "Voltage:"},
    {"pack.current", "电流:", "電流:", "Current:"},
    {"pack.avg_cell", "平均电压:", "平均電壓:", "Avg Cell:"},
    {"pack.max_cell", "最高电压:", "最高電壓:", "Max Cell:"},
    {"pack.min_cell", "最低电压:", "最低電壓:", "Min Cell:"},
    {"pack.diff", "压差:", "壓差:", "Diff Voltage:"},
    {"pack.cycles", "循环次数:", "循環次數:", "CycleCount:"},
    {"pack.fcc", "标称容量:", "標稱容量:", "FCC:"},
    {"pack.remain", "剩余容量:", "剩餘容量:", "RemainCap:"},
    {"pack.version", "软件版本:", "軟體版本:", "Version:"},
    {"pack.date", "出厂日期:", "出廠日期:", "Date:"},
    {"pack.hardware", "硬件信息:", "硬體資訊:", "HardwareInfo:"},
    {"pack.chg_fet", "充电开关:", "充電開關:", "CHG_FET:"},
    {"pack.dsg_fet", "放电开关:", "放電開關:", "DSG_FET:"},
    {"pack.col.0", "序号", "序號", "No."},
    {"pack.col.1", "单体电压(V)", "單體電壓(V)", "Voltage(V)"},
    {"pack.col.2", "均衡功能", "均衡功能", "Balance"},
    {"pack.col.3", "温度(°C)", "溫度(°C)", "Temp(°C)"},
    {"pack.col.4", "其他(°C)", "其他(°C)", "Other(°C)"},
    // Values of the page: the MOSFET and balancing states, the "other"
    // column's captions (the board's temperature keeps its name, PCB).
    {"pack.fet.on", "开", "開", "ON"},
    {"pack.fet.off", "关", "關", "OFF"},
    {"pack.balance.on", "开启", "開啟", "ON"},
    {"pack.other.air", "环境", "環境", "Air"},
    {"pack.other.pcb", "PCB", "PCB", "PCB"},
    {"pack.other.time", "时间", "時間", "Time"},

    // Live data log: the main window's check box, and the one message of the
    // log (the file's name follows it where it is known).
    {"log.save_data", "保存数据", "保存數據", "Save Data"},
    {"log.open_error", "无法打开数据记录文件", "無法打開數據記錄檔案", "Cannot open the data log file"},
    {"log.error_title", "错误", "錯誤", "Error"},
};
}  // namespace

// Returns the table as a span of const entries over static storage. The view stays valid for the
// program's life, and its length is the entry count deduced from the initializer above.
std::span<const TextTriple> MonitoringTexts() { return kTexts; }

}  // namespace mt
