/*
 * Holds the trend chart's on-screen texts as one constant table and hands it out through
 * TrendTexts. Each row is a key followed by the same text in simplified Chinese, traditional
 * Chinese and English. Words in braces such as {number}, {file} or {count} stay in the text for
 * the caller to fill, and nothing here substitutes them. The rows are grouped by the part of the
 * chart they belong to: the shell tab, panels, axes, series names, window choices and buttons, the
 * state lines for live data and opened logs, event marks, and CSV column titles. The bmsctl plot
 * messages come last, each in a package form and an .exe form.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// Texts of the trend charts: the tab, its panels, series and axes, its
// buttons and state line, the event marks, the CSV export's column titles,
// saved logs opened for plotting, and bmsctl plot.
constexpr TextTriple kTexts[] = {
    {"shell.tab.6", "趋势图", "趨勢圖", "Trends"},

    {"trend.panel.cells", "单体电压", "單體電壓", "Cells"},
    {"trend.panel.current", "电流", "電流", "Current"},
    {"trend.panel.temps", "温度", "溫度", "Temperatures"},
    {"trend.panel.soc", "剩余电量", "剩餘電量", "SOC"},

    {"trend.axis.time", "时间", "時間", "Time"},
    {"trend.axis.cell_v", "单体电压(V)", "單體電壓(V)", "Cell voltage (V)"},
    {"trend.axis.spread_mv", "压差(mV)", "壓差(mV)", "Spread (mV)"},
    {"trend.axis.current_a", "电流(A)", "電流(A)", "Current (A)"},
    {"trend.axis.pack_v", "总电压(V)", "總電壓(V)", "Pack voltage (V)"},
    {"trend.axis.temp_c", "温度(°C)", "溫度(°C)", "Temperature (°C)"},
    {"trend.axis.soc", "SOC(%)", "SOC(%)", "SOC (%)"},

    {"trend.series.cell", "单体{number}", "單體{number}", "Cell {number}"},
    {"trend.series.cell_highest", "单体{number}(最高)", "單體{number}(最高)", "Cell {number} (highest)"},
    {"trend.series.cell_lowest", "单体{number}(最低)", "單體{number}(最低)", "Cell {number} (lowest)"},
    {"trend.series.spread", "压差", "壓差", "Spread"},
    {"trend.series.current", "电流", "電流", "Current"},
    {"trend.series.pack_voltage", "总电压", "總電壓", "Pack voltage"},
    {"trend.series.probe", "温度{number}", "溫度{number}", "Probe {number}"},
    {"trend.series.ambient", "环境", "環境", "Ambient"},
    {"trend.series.pcb", "PCB", "PCB", "Board"},
    {"trend.series.soc", "SOC", "SOC", "SOC"},

    {"trend.window.caption", "时间范围:", "時間範圍:", "Window:"},
    {"trend.window.0", "1分钟", "1分鐘", "1 min"},
    {"trend.window.1", "10分钟", "10分鐘", "10 min"},
    {"trend.window.2", "1小时", "1小時", "1 h"},
    {"trend.window.3", "全部", "全部", "All"},
    {"trend.pause", "暂停", "暫停", "Pause"},
    {"trend.open_log", "打开记录...", "打開記錄...", "Open log..."},
    {"trend.back_live", "实时数据", "即時數據", "Live data"},
    {"trend.export_png", "导出图片...", "匯出圖片...", "Save PNG..."},
    {"trend.export_csv", "导出数据...", "匯出數據...", "Save CSV..."},
    {"trend.help",
     "滚轮: 缩放; 拖动: 平移; Shift+拖动: 框选放大; 双击: 回到所选范围\n"
     "键盘: ←/→ 平移, +/- 缩放, Home 全部, End 最新, 空格 暂停",
     "滾輪: 縮放; 拖動: 平移; Shift+拖動: 框選放大; 雙擊: 回到所選範圍\n"
     "鍵盤: ←/→ 平移, +/- 縮放, Home 全部, End 最新, 空白鍵 暫停",
     "Wheel: zoom; drag: pan; Shift+drag: zoom to the box; double-click: back to the window\n"
     "Keys: Left/Right pan, +/- zoom, Home all, End latest, Space pause"},
    {"trend.filter.png", "PNG 图片(*.png)", "PNG 圖片(*.png)", "PNG pictures (*.png)"},
    {"trend.filter.csv", "CSV 表格(*.csv)", "CSV 表格(*.csv)", "CSV tables (*.csv)"},
    {"trend.write_failed", "无法写入 {file}", "無法寫入 {file}", "Cannot write {file}"},

    {"trend.live.empty", "尚无数据: 点击开始读取电池板后, 每次读取成功都会画入图中",
     "尚無數據: 點擊開始讀取電池板後, 每次讀取成功都會畫入圖中",
     "No readings yet: press Start, and every good reading of the board is drawn here"},
    {"trend.live.state", "实时: {count} 条记录, 自 {since}", "即時: {count} 條記錄, 自 {since}",
     "Live: {count} readings since {since}"},
    {"trend.paused", "已暂停, 数据仍在记录", "已暫停, 數據仍在記錄", "Paused: readings are still kept"},
    {"trend.log.state", "记录文件 {file}: {rows} 行, 共 {files} 个文件", "記錄檔案 {file}: {rows} 行, 共 {files} 個檔案",
     "Log {file}: {rows} rows from {files} files"},
    {"trend.log.broken", "{broken} 行无法读取(第一处: {file} 第 {line} 行)", "{broken} 行無法讀取(第一處: {file} 第 {line} 行)",
     "{broken} rows could not be read (first: {file} line {line})"},
    {"trend.log.left_out", "只显示最新的 {kept} 行, 较早的 {count} 行未载入", "只顯示最新的 {kept} 行, 較早的 {count} 行未載入",
     "Only the latest {kept} rows are shown; {count} earlier rows were left out"},
    {"trend.log.cannot_open", "无法打开 {file}: {reason}", "無法打開 {file}: {reason}", "Cannot open {file}: {reason}"},
    {"trend.log.not_a_log", "{file} 不是本工具保存的实时数据记录", "{file} 不是本工具保存的即時數據記錄",
     "{file} is not a live data log saved by this tool"},

    {"trend.event.on", "出现", "出現", "on"},
    {"trend.event.off", "解除", "解除", "off"},
    {"trend.event.line", "{time} {caption} {state}", "{time} {caption} {state}", "{time} {caption} {state}"},

    {"trend.csv.time", "时间", "時間", "Time"},
    {"trend.csv.pack_voltage", "总电压(V)", "總電壓(V)", "Pack voltage (V)"},
    {"trend.csv.current", "电流(A)", "電流(A)", "Current (A)"},
    {"trend.csv.cell", "单体{number}(V)", "單體{number}(V)", "Cell {number} (V)"},
    {"trend.csv.spread", "压差(mV)", "壓差(mV)", "Spread (mV)"},
    {"trend.csv.probe", "温度{number}(°C)", "溫度{number}(°C)", "Probe {number} (°C)"},
    {"trend.csv.ambient", "环境(°C)", "環境(°C)", "Ambient (°C)"},
    {"trend.csv.pcb", "PCB(°C)", "PCB(°C)", "Board (°C)"},
    {"trend.csv.soc", "SOC(%)", "SOC(%)", "SOC (%)"},
    {"trend.csv.fet", "MOS状态", "MOS狀態", "MOSFETs"},
    {"trend.csv.protection", "保护状态", "保護狀態", "Protection"},
    {"trend.csv.alarm", "告警状态", "告警狀態", "Alarm"},

    {"cli.plot.empty", "{file} 中没有可以绘制的数据行", "{file} 中沒有可以繪製的數據行", "{file} has no rows to draw"},
    {"cli.plot.written", "已写入 {file} ({width}x{height})", "已寫入 {file} ({width}x{height})",
     "Wrote {file} ({width}x{height})"},
    // bmsctl plot has its charts drawn by the desktop app's chart program.
    {"cli.plot.no_chart_program",
     "图表由桌面程序的软件包 morvanetools 绘制，本机未安装：请先安装(apt install morvanetools)再使用 bmsctl plot。未写入任何文件。",
     "圖表由桌面程式的套件 morvanetools 繪製，本機未安裝：請先安裝(apt install morvanetools)再使用 bmsctl plot。未寫入任何檔案。",
     "charts are drawn by the desktop app's package, morvanetools, which is not installed here: install it "
     "(apt install morvanetools) to use bmsctl plot. Nothing was written."},
    {"cli.plot.program_failed", "绘图程序{program}未完成绘图即已停止，未写入任何文件。请重新安装 morvanetools 软件包。",
     "繪圖程式{program}未完成繪圖即已停止，未寫入任何檔案。請重新安裝 morvanetools 套件。",
     "the chart program {program} stopped without drawing the chart; nothing was written. Reinstall the "
     "morvanetools package."},
    // The same on Windows, where the chart program is an .exe beside bmsctl.exe.
    {"cli.plot.no_chart_program_exe",
     "图表由桌面程序的绘图程序 morvanetools-plot.exe 绘制，它不在 bmsctl.exe 所在的文件夹中：请把它复制到该文件夹后再使用 bmsctl plot。未写入任何文件。",
     "圖表由桌面程式的繪圖程式 morvanetools-plot.exe 繪製，它不在 bmsctl.exe 所在的資料夾中：請把它複製到該資料夾後再使用 bmsctl plot。未寫入任何檔案。",
     "charts are drawn by the desktop app's chart program, morvanetools-plot.exe, which is not in bmsctl.exe's "
     "folder: copy it there to use bmsctl plot. Nothing was written."},
    {"cli.plot.program_failed_exe", "绘图程序{program}未完成绘图即已停止，未写入任何文件。请换用与 bmsctl.exe 同一版本的 morvanetools-plot.exe。",
     "繪圖程式{program}未完成繪圖即已停止，未寫入任何檔案。請換用與 bmsctl.exe 同一版本的 morvanetools-plot.exe。",
     "the chart program {program} stopped without drawing the chart; nothing was written. Put the "
     "morvanetools-plot.exe of bmsctl.exe's own version beside it."},
    {"cli.plot.program_usage", "本程序为 bmsctl plot 绘制图表，由其调用；请使用 bmsctl plot 日志文件 -o 图片.png(详见 bmsctl plot --help)。",
     "本程式為 bmsctl plot 繪製圖表，由其呼叫；請使用 bmsctl plot 日誌檔案 -o 圖片.png(詳見 bmsctl plot --help)。",
     "this program draws the charts of bmsctl plot and is run by it: use bmsctl plot LOG -o PICTURE.png "
     "(bmsctl plot --help tells more)."},
};
}  // namespace

// Returns a span over the whole table in the order the rows are written. The table has static
// storage, so the span stays valid for the life of the program. Nothing checks that keys are
// unique or that a row's three texts name the same {fields}. Keeping those fields identical across
// the three languages is left to whoever edits the table.
std::span<const TextTriple> TrendTexts() { return kTexts; }

}  // namespace mt
