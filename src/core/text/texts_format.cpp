#include "core/text/catalogue.h"

namespace mt {
namespace {
// Headings of the tables whose cells carry bare numbers (the unit is added
// to the heading where the values are written), names shown beside values,
// and what the main window's status line says about the jobs of the pages.
constexpr TextTriple kTexts[] = {
    // The pack page's cell list.
    {"pack.column.number", "序号", "序號", "No."},
    {"pack.column.voltage", "单体电压", "單體電壓", "Voltage"},
    {"pack.column.balance", "均衡", "均衡", "Balance"},
    {"pack.column.temperature", "温度", "溫度", "Temp"},
    {"pack.column.other", "其他", "其他", "Other"},

    // The parallel summary's protection flags of bits 3 and 6 (second-level
    // over-current, discharge and charge).
    {"parallel.flag.dsg_ocp2", "放电二级过流", "放電二級過流", "DSGOCP2"},
    {"parallel.flag.chg_ocp2", "充电二级过流", "充電二級過流", "CHGOCP2"},

    // History page.
    {"history.empty", "尚未读取记录。按“{button}”从电池板读取历史记录。", "尚未讀取記錄。按「{button}」從電池板讀取歷史記錄。",
     "No records read yet. Press \"{button}\" to read the board's history log."},
    {"history.empty.none", "电池板没有历史记录。", "電池板沒有歷史記錄。", "The board holds no history records."},
    {"history.empty.filtered", "没有符合筛选条件的记录。", "沒有符合篩選條件的記錄。", "No record matches the filter."},
    {"history.export.written", "已将 {rows} 条记录导出到 {path}", "已將 {rows} 筆記錄匯出到 {path}",
     "{rows} records exported to {path}"},
    {"history.export.written.one", "已将 1 条记录导出到 {path}", "已將 1 筆記錄匯出到 {path}", "1 record exported to {path}"},

    // Parameter page: the caption of the read progress bar, and how its jobs
    // ended for the status line.
    {"param.progress", "进度", "進度", "Progress"},
    {"param.read.done", "参数已读取", "參數已讀取", "Parameters read"},
    {"param.write.not_done", "写入未完成", "寫入未完成", "Write not completed"},

    // Main window status line: the last job of a page.
    {"shell.job.running", "{page}：正在与电池板通讯…", "{page}：正在與電池板通訊…", "{page}: working with the board..."},
    {"shell.job.ended", "{page}：{message}", "{page}：{message}", "{page}: {message}"},

    // bmsctl config before the settings file exists.
    {"cli.config_defaults", "文件尚不存在（在界面程序中选择串口后会写入）。在此之前使用以下设置：",
     "檔案尚不存在（在介面程式中選擇串口後會寫入）。在此之前使用以下設定：",
     "The file does not exist yet (the desktop app writes it once a port is chosen). Until then these settings are used:"},
};
}  // namespace

std::span<const TextTriple> FormatTexts() { return kTexts; }

}  // namespace mt
