/*
 * Supplies the catalogue texts of the parallel packs page as one constant table, each entry a key
 * with its Simplified Chinese, Traditional Chinese and English text. All keys begin with
 * "parallel.", and numbered keys name grid headings, rows and labels by position. Distinct keys
 * can carry the same words: "parallel.upper.0" and "parallel.upper.2" both read "No.". The flag
 * entries follow bits 0 to 7 of the protection word. Three entries hold a {number} placeholder
 * under the same name in all three languages, which Fill or TrFill replaces.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// Texts of the parallel packs summary page (grid headings, row names, cell
// texts, field labels); the pack information page's captions and headings
// are in the monitoring table. Each language in its own script.
constexpr TextTriple kTexts[] = {
    {"parallel.upper.0", "序号", "序號", "No."},
    {"parallel.upper.1", "单压1-8", "單壓1-8", "Cells 1-8"},
    {"parallel.upper.2", "序号", "序號", "No."},
    {"parallel.upper.3", "单压9-16", "單壓9-16", "Cells 9-16"},
    {"parallel.upper.4", "整体信息1", "整體資訊1", "Bank 1"},
    {"parallel.upper.5", "内容", "內容", "Value"},
    {"parallel.upper.6", "整体信息2", "整體資訊2", "Bank 2"},
    {"parallel.upper.7", "内容", "內容", "Value"},
    {"parallel.upper.8", "保护状态解析", "保護狀態解析", "Protection"},
    {"parallel.upper.9", "是否发生保护", "是否發生保護", "Active"},
    {"parallel.upper.10", "电池组在线情况", "電池組在線情況", "Packs online"},
    {"parallel.upper.11", "是否在线", "是否在線", "Online"},
    {"parallel.upper.12", "电池组在线情况", "電池組在線情況", "Packs online"},
    {"parallel.upper.13", "是否在线", "是否在線", "Online"},

    {"parallel.info1.0", "最高单体", "最高單體", "Max cell"},
    {"parallel.info1.1", "最低单体", "最低單體", "Min cell"},
    {"parallel.info1.2", "最高温度", "最高溫度", "Max temp"},
    {"parallel.info1.3", "最低温度", "最低溫度", "Min temp"},
    {"parallel.info1.4", "总电压", "總電壓", "Voltage"},
    {"parallel.info1.5", "总电流", "總電流", "Current"},
    {"parallel.info1.6", "SOC", "SOC", "SOC"},
    {"parallel.info1.7", "SOH", "SOH", "SOH"},
    {"parallel.info2.0", "循环次数", "循環次數", "Cycles"},
    {"parallel.info2.1", "电池串数", "電池串數", "Cells"},
    {"parallel.info2.2", "电池组数", "電池組數", "Packs"},
    {"parallel.info2.3", "通讯状态码", "通訊狀態碼", "Online code"},
    {"parallel.info2.4", "保护状态码", "保護狀態碼", "Protection code"},
    // Bits 0-7 of the bank's protection word. Bit 3 is the discharge
    // second-level over-current, bit 6 the charge one.
    {"parallel.flag.0", "单体过压保护", "單體過壓保護", "Cell OVP"},
    {"parallel.flag.1", "单体欠压保护", "單體欠壓保護", "Cell UVP"},
    {"parallel.flag.2", "放电过流保护", "放電過流保護", "DSG OCP"},
    {"parallel.flag.3", "放电二级过流", "放電二級過流", "DSG OCP 2"},
    {"parallel.flag.4", "充电过流", "充電過流", "CHG OCP"},
    {"parallel.flag.5", "短路", "短路", "Short circuit"},
    {"parallel.flag.6", "充电二级过流", "充電二級過流", "CHG OCP 2"},
    {"parallel.flag.7", "剩余容量告警", "剩餘容量告警", "Low SOC alarm"},
    {"parallel.slave_row", "从机{number}", "從機{number}", "Slave {number}"},
    {"parallel.yes", "是", "是", "YES"},
    {"parallel.online", "在线", "在線", "Online"},
    {"parallel.pack_label", "从机-{number}", "從機-{number}", "Slave-{number}"},

    {"parallel.lower.0", "从机号", "從機號", "Address"},
    {"parallel.lower.1", "串数", "串數", "Cells"},
    {"parallel.lower.2", "最高电压", "最高電壓", "Max cell"},
    {"parallel.lower.3", "最低电压", "最低電壓", "Min cell"},
    {"parallel.lower.4", "总电压", "總電壓", "Voltage"},
    {"parallel.lower.5", "电流", "電流", "Current"},
    {"parallel.lower.6", "最高温度", "最高溫度", "Max temp"},
    {"parallel.lower.7", "最低温度", "最低溫度", "Min temp"},
    {"parallel.lower.8", "总容量", "總容量", "FCC"},
    {"parallel.lower.9", "剩余容量", "剩餘容量", "Remaining"},
    {"parallel.lower.10", "循环次数", "循環次數", "Cycles"},
    {"parallel.lower.11", "RSOC", "RSOC", "RSOC"},
    {"parallel.lower.12", "SOH", "SOH", "SOH"},
    {"parallel.lower.13", "保护状态", "保護狀態", "Protection"},
    {"parallel.lower.14", "温度状态", "溫度狀態", "Temp status"},
    {"parallel.lower.15", "MOS状态", "MOS狀態", "MOSFETs"},
    {"parallel.lower.16", "告警状态", "告警狀態", "Alarms"},
    {"parallel.lower.cell", "第{number}电压", "第{number}電壓", "Cell {number}"},

    {"parallel.software_version", "软件版本", "軟體版本", "Software version"},
    {"parallel.charge_voltage", "充电电压", "充電電壓", "Charge voltage"},
    // The pack rows' status words by name.
    {"parallel.none", "无", "無", "none"},
    {"parallel.fet.chg", "充电", "充電", "CHG"},
    {"parallel.fet.dsg", "放电", "放電", "DSG"},
    {"parallel.fet.on", "开", "開", "ON"},
    {"parallel.fet.off", "关", "關", "OFF"},
};
}  // namespace

// The array has static storage, so the span and the element addresses the catalogue index keeps
// stay valid for the whole run. A key repeated in a table listed earlier in that index would hide
// the entry here, because the index keeps the first one.
std::span<const TextTriple> AppPageTexts() { return kTexts; }

}  // namespace mt
