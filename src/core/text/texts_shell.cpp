/*
 * Supplies the main window's texts: buttons, address selector, tab titles and port summary, plus
 * the port settings dialog, the live log and close prompts, the command line's usage and errors,
 * and the About box. The six tab titles are keyed by index, shell.tab.0 to shell.tab.5. app.usage
 * is one text built from joined literals, with one option per line through '\n' and a final
 * newline. An option added to one column needs its own line in the other two. The limit of 1 to 16
 * in app.bad_bus is fixed in the words of all three columns, not a placeholder.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// The main window: buttons, captions, tab titles, status and summary texts.
// Texts with {placeholders} are filled where they are shown; the port's
// device name stands where a COM number would.
constexpr TextTriple kTexts[] = {
    {"shell.btn.comm_port", "通讯口设置", "通訊口設定", "CommPort"},
    {"shell.btn.start", "开始", "開始", "Start"},
    {"shell.btn.stop", "停止", "停止", "Stop"},
    {"shell.btn.upgrade", "升级", "陞級", "Upgrade"},
    {"shell.address", "设备地址", "設備地址", "Address"},
    // The address selector's two all-packs items.
    {"shell.address.all_legacy", "ALL(旧协议)", "ALL(舊協議)", "ALL(legacy)"},
    {"shell.address.all_parallel", "ALL(并机模式协议)", "ALL(並機模式協議)", "ALL(parallel)"},
    {"shell.not_connected", "未连接!", "未連接!", "Not connected!"},
    {"shell.summary.port", "串口号:{port},波特率:{baud},数据位:{bits}", "串口號:{port},波特率:{baud},資料位元:{bits}",
     "Port: {port}, baud rate: {baud}, data bits: {bits}"},
    {"shell.summary.no_port", "无有效串口!", "無有效串口!", "No serial port is set up!"},

    {"shell.tab.0", "电池信息", "電池資訊", "PackInfo"},
    {"shell.tab.1", "参数设置", "參數設置", "Parameter"},
    {"shell.tab.2", "记录功能", "記錄功能", "History"},
    {"shell.tab.3", "校    准 ", "校    準 ", "Calibration "},
    {"shell.tab.4", "其他功能", "其他功能", "Other functions"},
    {"shell.tab.5", "并机汇总页面", "並機彙總頁面", "TotalInfo"},

    // The port settings dialog.
    {"linkdlg.title", "通讯设置", "通訊設定", "Port settings"},
    {"linkdlg.refresh", "刷新", "重新整理", "Refresh"},
    {"linkdlg.ok", "确定", "確定", "OK"},
    {"linkdlg.cancel", "返回", "返回", "Cancel"},
    {"linkdlg.port", "串口号:", "串口號:", "Port:"},
    {"linkdlg.baud", "波特率:", "波特率:", "Baud rate:"},
    {"linkdlg.parity", "校验位:", "校驗位:", "Parity:"},
    {"linkdlg.data_bits", "数据位长度:", "資料位元長度:", "Data bits:"},
    {"linkdlg.stop_bits", "停止位长度:", "停止位元長度:", "Stop bits:"},
    {"linkdlg.not_offered", "不可用的串口:", "不可用的串口:", "Not offered:"},

    // Texts of our own: the live log's
    // waiting rows, pages still to come, the simulated board of --demo.
    {"shell.log.waiting", "日志文件无法打开,{rows} 行数据等待写入", "日誌檔案無法打開,{rows} 行數據等待寫入",
     "Log file cannot be opened: {rows} rows waiting"},
    {"shell.log.dropped", "日志文件无法打开,等待行已满,最早的数据被丢弃", "日誌檔案無法打開,等待行已滿,最早的數據被丟棄",
     "Log file cannot be opened: waiting rows full, oldest dropped"},
    {"shell.demo", "演示:模拟电池板", "演示:模擬電池板", "Demo: simulated board"},
    {"shell.no_answer_since", "自 {time} 起无应答", "自 {time} 起無應答", "No answer since {time}"},
    {"shell.log.running", "正在记录到 {file}, 已写入 {rows} 行", "正在記錄到 {file}, 已寫入 {rows} 行",
     "Logging to {file}, rows written: {rows}"},
    {"shell.close_during_job.title", "关闭", "關閉", "Close"},
    {"shell.close_during_job", "设备上的操作仍在进行。关闭窗口将停止该操作（写入中的参数不会被保存，设备退出设置模式）。仍要关闭吗？",
     "設備上的操作仍在進行。關閉視窗將停止該操作（寫入中的參數不會被儲存，設備退出設定模式）。仍要關閉嗎？",
     "A job on the board is still running. Closing the window stops it (values being written are not stored, and "
     "the board leaves its setting mode). Close anyway?"},
    {"shell.closing", "正在结束当前操作,请稍候....", "正在結束當前操作,請稍候....",
     "Closing: waiting for the running job to end...."},

    // The app's command line.
    {"app.usage",
     "用法: morvanetools [选项]\n"
     "  --demo       连接本程序内的模拟电池板(无需硬件)\n"
     "  --bus N      与 --demo 一起: 模拟一组 N 个电池包(地址 0..N-1)\n"
     "  --autostart  启动后立即开始读取\n"
     "  --open-log 文件.xls  在趋势图中显示保存的实时数据记录(无需电池板)\n"
     "  --help       显示本帮助后退出\n"
     "  --version    显示版本后退出\n"
     "设置文件: Comfig.ini(见 bmsctl config)\n",
     "用法: morvanetools [選項]\n"
     "  --demo       連接本程式內的模擬電池板(無需硬體)\n"
     "  --bus N      與 --demo 一起: 模擬一組 N 個電池包(位址 0..N-1)\n"
     "  --autostart  啟動後立即開始讀取\n"
     "  --open-log 檔案.xls  在趨勢圖中顯示保存的即時數據記錄(無需電池板)\n"
     "  --help       顯示本說明後退出\n"
     "  --version    顯示版本後退出\n"
     "設定檔: Comfig.ini(見 bmsctl config)\n",
     "usage: morvanetools [options]\n"
     "  --demo       use a simulated board inside this program (no hardware needed)\n"
     "  --bus N      with --demo: a simulated bank of N packs (addresses 0..N-1)\n"
     "  --autostart  start reading the board at once\n"
     "  --open-log FILE.xls  plot a saved live-data log in the Trends tab (no board needed)\n"
     "  --help       show this help and exit\n"
     "  --version    show the version and exit\n"
     "Settings file: Comfig.ini (see bmsctl config)\n"},
    {"app.unknown_option", "morvanetools: 未知选项 {option}", "morvanetools: 未知選項 {option}",
     "morvanetools: unknown option {option}"},
    {"app.bad_bus", "morvanetools: --bus {value}: 电池包数量须为 1 到 16", "morvanetools: --bus {value}: 電池包數量須為 1 到 16",
     "morvanetools: --bus {value}: give the number of packs, 1 to 16"},
    {"app.bus_needs_demo", "morvanetools: --bus 只能与 --demo 一起使用(模拟一组电池包);真实电池包请在窗口的电池组页中扫描地址",
     "morvanetools: --bus 只能與 --demo 一起使用(模擬一組電池包);真實電池包請在視窗的電池組頁中掃描位址",
     "morvanetools: --bus works only with --demo (a simulated bank); for real packs, scan their addresses on the "
     "window's Bank tab"},
    {"app.no_display", "morvanetools: 没有可用的图形显示,请在桌面会话中运行(或用 bmsctl 在终端中操作)",
     "morvanetools: 沒有可用的圖形顯示,請在桌面工作階段中執行(或用 bmsctl 在終端機中操作)",
     "morvanetools: no graphical display to open the window on; run it in a desktop session (or use bmsctl in a "
     "terminal)"},
    {"app.demo_failed", "morvanetools: 无法启动模拟电池板: {error}", "morvanetools: 無法啟動模擬電池板: {error}",
     "morvanetools: cannot start the simulated board: {error}"},
    // The About box ("?" at the right end of the top row, or F1).
    {"about.button", "关于本程序(F1)", "關於本程式(F1)", "About this program (F1)"},
    {"about.title", "关于 MORVANETOOLS", "關於 MORVANETOOLS", "About MORVANETOOLS"},
    {"about.summary", "锂电池组 BMS 保护板的串口维护工具。", "鋰電池組 BMS 保護板的串口維護工具。",
     "Service tool for lithium battery packs with a BMS board on a serial line."},
    {"about.version", "版本 {version}", "版本 {version}", "Version {version}"},
    {"about.commit", "源代码提交 {commit}", "原始碼提交 {commit}", "Built from commit {commit}"},
};
}  // namespace

// Returns a read-only span over the whole static array, so the view stays valid for the program's
// life. The spaces inside and after the shell.tab.3 titles are part of those texts.
std::span<const TextTriple> ShellTexts() { return kTexts; }

}  // namespace mt
