#include "core/text/catalogue.h"

namespace mt {
namespace {
// Texts of the parallel packs summary page (grid headings, row names, cell
// texts, field labels); the pack information page's captions and headings
// are in the monitoring table. The parallel page shows its Simplified
// Chinese texts in the Traditional Chinese interface too.
constexpr TextTriple kTexts[] = {
    {"parallel.upper.0", "序号", "序号", "NO"},
    {"parallel.upper.1", "单压1-8", "单压1-8", "Cell1-8"},
    {"parallel.upper.2", "序号", "序号", "NO."},
    {"parallel.upper.3", "单压8-16", "单压8-16", "Cell8-16"},
    {"parallel.upper.4", "整体信息1", "整体信息1", "T_Info1"},
    {"parallel.upper.5", "内容", "内容", "Content"},
    {"parallel.upper.6", "整体信息2", "整体信息2", "T_Info2"},
    {"parallel.upper.7", "内容", "内容", "Content"},
    {"parallel.upper.8", "保护状态解析", "保护状态解析", "ProtectStatus"},
    {"parallel.upper.9", "是否发生保护", "是否发生保护", "Existence"},
    {"parallel.upper.10", "电池组在线情况", "电池组在线情况", "OnlineInfo"},
    {"parallel.upper.11", "是否在线", "是否在线", "Existence"},
    {"parallel.upper.12", "电池组在线情况", "电池组在线情况", "OnlineInfo"},
    {"parallel.upper.13", "是否在线", "是否在线", "Existence"},

    {"parallel.info1.0", "最高单体", "最高单体", "MaxCell"},
    {"parallel.info1.1", "最低单体", "最低单体", "MinCell"},
    {"parallel.info1.2", "最高温度", "最高温度", "MaxTemp"},
    {"parallel.info1.3", "最低温度", "最低温度", "MinTemp"},
    {"parallel.info1.4", "总电压", "总电压", "T_Volt"},
    {"parallel.info1.5", "总电流", "总电流", "T_Curr"},
    {"parallel.info1.6", "SOC", "SOC", "SOC"},
    {"parallel.info1.7", "SOH", "SOH", "SOH"},
    {"parallel.info2.0", "循环次数", "循环次数", "Cycle"},
    {"parallel.info2.1", "电池串数", "电池串数", "CellNum"},
    {"parallel.info2.2", "PACK数", "PACK数", "PACKNum"},
    {"parallel.info2.3", "通讯状态码", "通讯状态码", "OnlineCode"},
    {"parallel.info2.4", "保护状态码", "保护状态码", "ProtectCode"},
    {"parallel.flag.0", "单体过压保护", "单体过压保护", "CellOVP"},
    {"parallel.flag.1", "单体欠压保护", "单体欠压保护", "CellUVP"},
    {"parallel.flag.2", "放电过流保护", "放电过流保护", "DSGOCP"},
    {"parallel.flag.3", "二级过流", "二级过流", "DSGOCP2"},
    {"parallel.flag.4", "充电过流", "充电过流", "CHGOCP"},
    {"parallel.flag.5", "短路", "短路", "SC"},
    {"parallel.flag.6", "二级过流", "二级过流", "CHGOCP"},
    {"parallel.flag.7", "剩余容量告警", "剩余容量告警", "AlarmOfSOC"},
    {"parallel.slave_row", "从机{number}", "从机{number}", "Slave{number}"},
    {"parallel.yes", "是", "是", "YES"},
    {"parallel.online", "在线", "在线", "Online"},
    {"parallel.pack_label", "从机-{number}", "从机-{number}", "Slave-{number}"},

    {"parallel.lower.0", "从机号", "从机号", "Address"},
    {"parallel.lower.1", "串数", "串数", "CellNum"},
    {"parallel.lower.2", "最高电压", "最高电压", "MaxCell"},
    {"parallel.lower.3", "最低电压)", "最低电压)", "MinCell"},
    {"parallel.lower.4", "总电压", "总电压", "Votlage"},
    {"parallel.lower.5", "电流", "电流", "Current"},
    {"parallel.lower.6", "最高温度", "最高温度", "MaxTemp"},
    {"parallel.lower.7", "最低温度", "最低温度", "MinTemp"},
    {"parallel.lower.8", "总容量", "总容量", "Fcc"},
    {"parallel.lower.9", "剩余容量", "剩余容量", "RemainCap"},
    {"parallel.lower.10", "循环次数", "循环次数", "Cycle"},
    {"parallel.lower.11", "RSOC", "RSOC", "RSOC"},
    {"parallel.lower.12", "SOH", "SOH", "SOH"},
    {"parallel.lower.13", "保护状态", "保护状态", "Protect"},
    {"parallel.lower.14", "温度状态", "温度状态", "TempStatus"},
    {"parallel.lower.15", "FET状态", "FET状态", "FETStatus"},
    {"parallel.lower.16", "告警状态", "告警状态", "AlarmStatus"},
    {"parallel.lower.cell", "第{number}电压", "第{number}电压", "Cell{number}"},

    {"parallel.software_version", "软件版本", "软件版本", "SoftwareVersion"},
    {"parallel.charge_voltage", "充电电压", "充电电压", "Charge Voltage"},
    // The pack rows' status words by name.
    {"parallel.none", "无", "無", "none"},
    {"parallel.fet.chg", "充电", "充電", "CHG"},
    {"parallel.fet.dsg", "放电", "放電", "DSG"},
};
}  // namespace

std::span<const TextTriple> AppPageTexts() { return kTexts; }

}  // namespace mt
