/*
 * Supplies the texts the command-line tool shows for input checks, password prompts, progress
 * labels and job summaries, as one constant table of TextTriple entries. Each entry pairs a dotted
 * key with a simplified Chinese, a traditional Chinese and an English text, in that column order.
 * Keys are grouped by prefix, such as cli.cal for calibration references and param.value for
 * refused KEY=VALUE edits. The entries here use the same placeholder names in all three columns,
 * as {item}, {cells} and {max} do in cli.cal.bad_cell_reference. Adjacent string literals, as in
 * the split English texts, are joined by the compiler into one text.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// What bmsctl says about the values typed on its command line (references,
// settings, KEY=VALUE edits of a parameter file), its password prompts, its
// progress labels and the summaries it prints after a job. Placeholders in
// braces are filled by name.
constexpr TextTriple kTexts[] = {
    // bmsctl calibrate
    {"cli.cal.bad_cell_reference",
     "不是有效的单体参考值：{item}。请按 N=MV 输入：N 为单体序号（1到{cells}），MV 为电压（0到{max} mV），例如 3=3301。",
     "不是有效的單體參考值：{item}。請按 N=MV 輸入：N 為單體序號（1到{cells}），MV 為電壓（0到{max} mV），例如 3=3301。",
     "not a cell reference: {item}. Give N=MV: the cell N from 1 to {cells} and its voltage MV from 0 to {max} mV, "
     "e.g. 3=3301."},
    {"cli.cal.sensor_not_written", "{sensor}不会写入：电池板只校准NTC1到NTC{last}。",
     "{sensor}不會寫入：電池板只校準NTC1到NTC{last}。",
     "{sensor} is not written: the board calibrates the sensors NTC1 to NTC{last} only."},
    {"cli.cal.bad_temperature_reference",
     "不是有效的温度参考值：{item}。请按 名称=温度 输入：名称为NTC1到NTC{rows}、AIR或PCB，温度单位为°C，最多一位小数，例如 "
     "NTC1=25.0。",
     "不是有效的溫度參考值：{item}。請按 名稱=溫度 輸入：名稱為NTC1到NTC{rows}、AIR或PCB，溫度單位為°C，最多一位小數，例如 "
     "NTC1=25.0。",
     "not a temperature reference: {item}. Give NAME=DEGREES: NTC1 to NTC{rows}, AIR or PCB, in °C with at most one "
     "decimal, e.g. NTC1=25.0."},
    {"cli.cal.reference_current", "请给出参考电流（单位mA，最大{max}）：calibrate current {kind} MA",
     "請給出參考電流（單位mA，最大{max}）：calibrate current {kind} MA",
     "give the reference current in mA, at most {max}: calibrate current {kind} MA"},
    // bmsctl settings
    {"cli.field.hours", "小时数", "小時數", "hour count"},
    {"cli.field.option", "{label}（{option}）", "{label}（{option}）", "{label} ({option})"},
    {"cli.settings.both_protocols", "设置协议时请同时给出 --rs485 和 --can。", "設定協議時請同時給出 --rs485 和 --can。",
     "give both --rs485 and --can to set the protocols."},
    {"cli.settings.all_four_limits",
     "设置逆变器限值时请同时给出四项：--charge-voltage --charge-current --cutoff-voltage --discharge-current。",
     "設定逆變器限值時請同時給出四項：--charge-voltage --charge-current --cutoff-voltage --discharge-current。",
     "give all four to set the inverter limits: --charge-voltage --charge-current --cutoff-voltage "
     "--discharge-current."},
    {"cli.prompt.time_password", "时间密码（{length}个字符）：", "時間密碼（{length}個字元）：",
     "Time password ({length} characters): "},
    {"cli.prompt.authority_password", "权限密码（{length}个字符）：", "權限密碼（{length}個字元）：",
     "Authority password ({length} characters): "},
    {"cli.prompt.password", "密码{number}（{length}个字符）：", "密碼{number}（{length}個字元）：",
     "Password {number} ({length} characters): "},
    {"cli.prompt.input_ended", "输入已结束，密码没有给全：请在提示处输入，或在标准输入中每行给出一个密码。",
     "輸入已結束，密碼沒有給全：請在提示處輸入，或在標準輸入中每行給出一個密碼。",
     "the input ended before every password was given: type them at the prompts, or give one per line on standard "
     "input."},
    // bmsctl params
    {"cli.param.expected_assignment", "应按 KEY=VALUE 输入，收到的是：{arg}", "應按 KEY=VALUE 輸入，收到的是：{arg}",
     "expected KEY=VALUE, got {arg}"},
    {"cli.param.no_differences", "没有差异", "沒有差異", "no differences"},
    {"cli.param.side.board", "电池板", "電池板", "board"},
    {"cli.param.side.file", "文件", "檔案", "file"},
    {"cli.param.side.was", "原值", "原值", "was"},
    {"cli.param.side.now", "新值", "新值", "now"},
    {"cli.param.difference", "{key} {label} {before_side} {before}，{after_side} {after}",
     "{key} {label} {before_side} {before}，{after_side} {after}",
     "{key} {label} {before_side} {before}, {after_side} {after}"},
    {"cli.param.not_taken", "未生效：{key} {label} 写入 {written}，电池板 {board}",
     "未生效：{key} {label} 寫入 {written}，電池板 {board}", "did not take: {key} {label} written {written}, board {board}"},
    {"cli.param.not_taken_registers", "未生效：寄存器 {registers}", "未生效：暫存器 {registers}",
     "did not take: registers {registers}"},
    {"cli.progress.read_params", "读取参数", "讀取參數", "Reading parameters"},
    {"cli.progress.write_params", "写入参数", "寫入參數", "Writing parameters"},
    {"cli.progress.history", "历史记录", "歷史記錄", "History"},
    // What a KEY=VALUE edit of a parameter file is refused for.
    {"param.value.unknown_field", "未知的参数 {key}：请使用 .fig 文件中的键名（bmsctl params read 列出全部）。",
     "未知的參數 {key}：請使用 .fig 檔案中的鍵名（bmsctl params read 列出全部）。",
     "unknown field {key}: use a key of the .fig file (bmsctl params read lists them all)."},
    {"param.value.unknown_bit", "BatteryConfig：未知的功能位 {bit}", "BatteryConfig：未知的功能位 {bit}",
     "BatteryConfig: unknown function bit {bit}"},
    {"param.value.no_item_index", "{key}：{value} 不是列表项的序号（#0 到 #{last}）",
     "{key}：{value} 不是清單項目的序號（#0 到 #{last}）", "{key}: {value} is no item index (#0 to #{last})"},
    {"param.value.ambiguous", "{key}：列表项 {indexes} 都显示为 {value}，请用 {key}=#序号 选择其中一项",
     "{key}：清單項目 {indexes} 都顯示為 {value}，請用 {key}=#序號 選擇其中一項",
     "{key}: {value} is shown by items {indexes}; choose one as {key}=#INDEX"},
    {"param.value.list_empty", "{key}：列表为空（检流阻值为0？请先设置 SenseResistor）",
     "{key}：清單為空（檢流阻值為0？請先設定 SenseResistor）",
     "{key}: the list is empty (is the sense resistor 0? set SenseResistor first)"},
    {"param.value.not_in_list", "{key}：{value} 不在列表中：{items}", "{key}：{value} 不在清單中：{items}",
     "{key}: {value} is not one of: {items}"},
    {"param.value.raw", "{key} 取 .fig 文件行中的原始寄存器值，0到{max}；收到的是 {value}",
     "{key} 取 .fig 檔案行中的原始暫存器值，0到{max}；收到的是 {value}",
     "{key} takes the raw register value as a .fig line holds it, 0 to {max}; got {value}"},
    // bmsctl monitor
    {"cli.monitor.negative_values", "--count、--interval-ms 和 --max-failures 的值不能小于0。",
     "--count、--interval-ms 和 --max-failures 的值不能小於0。",
     "--count, --interval-ms and --max-failures take values of 0 or more."},
    {"cli.log.rows_waiting", "{error} {file}（{rows}行等待写入）", "{error} {file}（{rows}行等待寫入）",
     "{error} {file} ({rows} rows waiting)"},
    {"cli.log.rows_dropped", "{error} {file}（{rows}行等待写入，最早的已丢弃）",
     "{error} {file}（{rows}行等待寫入，最早的已丟棄）", "{error} {file} ({rows} rows waiting, the oldest dropped)"},
    // bmsctl hex, ports, --lang
    {"cli.hex.cannot_write", "无法写入文件{file}：{reason}", "無法寫入檔案{file}：{reason}", "cannot write {file}: {reason}"},
    {"cli.hex.result", "结果 {code}", "結果 {code}", "result {code}"},
    {"cli.hex.blocks", "块数 {blocks}/{max}（{chip}，每块{size}字节）", "塊數 {blocks}/{max}（{chip}，每塊{size}位元組）",
     "blocks {blocks} of {max} ({chip}, {size}-byte blocks)"},
    {"cli.ports.none", "未找到可用的串口。请连接串口转换器后再运行 bmsctl ports，或用 --port 指定串口路径。",
     "未找到可用的串口。請連接串口轉換器後再執行 bmsctl ports，或用 --port 指定串口路徑。",
     "No serial port found. Connect the adapter and run bmsctl ports again, or give the port with --port PATH."},
    {"cli.lang_invalid", "请使用 en、zh-CN 或 zh-TW（或 2、0、1）", "請使用 en、zh-CN 或 zh-TW（或 2、0、1）",
     "use en, zh-CN or zh-TW (or 2, 0, 1)"},
};
}  // namespace

// Returns a read-only view over the whole table. kTexts is a namespace-scope constexpr array with
// static storage, so the span cannot outlive it. Its length is the entry count the compiler
// deduces from the initializer, so adding or removing an entry needs no change to this function.
std::span<const TextTriple> CliInputTexts() { return kTexts; }

}  // namespace mt
