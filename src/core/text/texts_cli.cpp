/*
 * Holds bmsctl's message texts as a constant table that the catalogue index merges; each entry
 * gives one key in Simplified Chinese, Traditional Chinese and English, in that order, as
 * TextTriple lays out. Every language of a key names the same placeholders, which PlaceholderNames
 * can check, and no text holds a printf conversion, as HasPrintfConversion requires.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// bmsctl's own messages: the command line, the settings file, the simulated
// board of --demo. Placeholders in braces are filled by name where shown.
constexpr TextTriple kTexts[] = {
    {"cli.unknown_command", "未知命令“{command}”。", "未知命令「{command}」。", "unknown command \"{command}\"."},
    {"cli.did_you_mean", "是否想输入“{suggestion}”？", "是否想輸入「{suggestion}」？",
     "Did you mean \"{suggestion}\"?"},
    {"cli.see_help", "运行“{help}”查看可用的命令。", "執行「{help}」查看可用的命令。",
     "Run \"{help}\" for the list of commands."},
    {"cli.baud_unsupported", "不支持波特率{baud}，请选择其中之一：{list}", "不支援鮑率{baud}，請選擇其中之一：{list}",
     "baud rate {baud} is not supported; choose one of: {list}"},
    {"cli.demo_board", "模拟电池板(--demo)", "模擬電池板(--demo)", "the simulated board (--demo)"},
    {"cli.monitor_gave_up", "连续{count}次读取失败，监视已停止。请检查连线和设备地址。",
     "連續{count}次讀取失敗，監視已停止。請檢查連線和設備地址。",
     "{count} cycles in a row failed; monitoring stopped. Check the cable and the device address."},
    {"cli.output_unwritable", "无法写入文件{file}：{reason}。未读取设备，请换一个路径。",
     "無法寫入檔案{file}：{reason}。未讀取設備，請換一個路徑。",
     "cannot write {file}: {reason}. Nothing was read from the board; choose another path."},
    {"cli.no_folder", "文件夹不存在", "資料夾不存在", "the folder does not exist"},
    {"cli.no_write_permission", "没有写入权限", "沒有寫入權限", "no permission to write there"},
    {"cli.is_folder", "这是一个文件夹", "這是一個資料夾", "it is a folder"},
    {"cli.config_path", "设置文件：{path}", "設定檔：{path}", "settings file: {path}"},
    {"cli.config_missing", "(文件尚不存在，使用默认设置；在界面程序中选择串口后会写入此文件)",
     "(檔案尚不存在，使用預設設定；在介面程式中選擇串口後會寫入此檔案)",
     "(the file does not exist yet: the defaults apply; choosing a port in the app writes it)"},
};
}  // namespace

// Returns a span over static storage, so the pointers the catalogue index keeps into it stay valid
// for the whole run.
std::span<const TextTriple> CliTexts() { return kTexts; }

}  // namespace mt
