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
    {"shell.not_connected", "未连接!", "未連接!", "Not connected!"},
    {"shell.summary.port", "串口号:{port},波特率:{baud},数据位:{bits}", "串口號:{port},波特率:{baud},數據比特:{bits}",
     "ComPort:{port},Baudrate:{baud},data length:{bits}"},
    {"shell.summary.no_port", "无有效串口!", "無效串口!", "Invalid serial port!"},

    {"shell.tab.0", "电池信息", "電池資訊", "PackInfo"},
    {"shell.tab.1", "参数设置", "參數設置", "Parameter"},
    {"shell.tab.2", "记录功能", "记录功能", "RTC Fucntion"},
    {"shell.tab.3", "校    准 ", "校    準 ", "Calibration "},
    {"shell.tab.4", "其他功能", "其他功能", "Other functions"},
    {"shell.tab.5", "并机汇总页面", "并机汇总页面", "TotalInfo"},

    // Texts of our own: the live log's
    // waiting rows, pages still to come, the simulated board of --demo.
    {"shell.log.waiting", "日志文件无法打开,{rows} 行数据等待写入", "日誌檔案無法打開,{rows} 行數據等待寫入",
     "Log file cannot be opened: {rows} rows waiting"},
    {"shell.log.dropped", "日志文件无法打开,等待行已满,最早的数据被丢弃", "日誌檔案無法打開,等待行已滿,最早的數據被丟棄",
     "Log file cannot be opened: waiting rows full, oldest dropped"},
    {"shell.page.later", "此页面的功能将在后续版本中提供", "此頁面的功能將在後續版本中提供",
     "This page's functions come in a later version"},
    {"shell.demo", "演示:模拟电池板", "演示:模擬電池板", "Demo: simulated board"},
    {"shell.upgrade.later", "升级功能将在后续版本中提供", "升級功能將在後續版本中提供",
     "Firmware upgrade comes in a later version"},
    {"shell.closing", "正在结束当前操作,请稍候....", "正在結束當前操作,請稍候....",
     "Closing: waiting for the running job to end...."},
};
}  // namespace

std::span<const TextTriple> ShellTexts() { return kTexts; }

}  // namespace mt
