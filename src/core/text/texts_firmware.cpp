/*
 * Supplies the firmware upgrade texts: results of loading a HEX file, where a load failed, a chip
 * family's address rules, a loaded file's summary, download outcomes and the upgrade dialog's
 * labels. The numbered keys follow the result codes the comments name, so a load result of 5 reads
 * firmware.load.5, the damaged-record text, and a download result of 0 reads firmware.download.0.
 * Where a text holds 0x{...}, the prefix is already part of the text, so a byte passed as the
 * digits 3A prints as "found character 0x3A". firmware.dialog.filter pairs a description with a
 * pattern in '|' fields and ends in '||', in all three columns.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// Firmware upgrade: the loader's results, the download outcomes and the
// upgrade dialog's labels and messages. Where a number goes into a text it
// stands as a named placeholder, formatted by the caller.
constexpr TextTriple kTexts[] = {
    // Loading the HEX file (HexLoadResult codes).
    {"firmware.load.1", "打开文件错误!", "打開檔案錯誤!", "Cannot open the file!"},
    {"firmware.load.2", "读取文件错误!", "讀取檔案錯誤!", "Cannot read the file!"},
    {"firmware.load.3", "文件中没有数据，无可下载!请选择固件HEX文件", "檔案中沒有資料，無可下載!請選擇韌體HEX檔案",
     "The file holds no data, so there is nothing to download! Please select the firmware HEX file"},
    {"firmware.load.4", "文件与选中型号不对应!", "檔案與選中型號不對應!",
     "The file does not fit the chip chosen: choose the right chip or file."},
    {"firmware.load.5", "文件已损坏(记录校验和错误)!", "檔案已損壞(記錄校驗和錯誤)!",
     "The file is damaged (a record checksum is wrong)!"},
    {"firmware.load.6", "文件数据超出芯片存储范围!", "檔案資料超出晶片儲存範圍!",
     "The file holds data outside the chip's memory!"},
    {"firmware.load.7", "文件记录过长(超过64个数据字节)!", "檔案記錄過長(超過64個資料位元組)!",
     "The file has a record longer than 64 data bytes!"},
    {"firmware.load.other", "其他错误，文件无法载入!", "其他錯誤，檔案無法載入!", "The file could not be loaded (another error)!"},
    {"firmware.load.too_many_blocks", "文件与芯片不符合，请选择正确文件或者芯片",
     "檔案與晶片不符合，請選擇正確檔案或者晶片",
     "The file does not match the chip. Please select the correct file or chip"},
    // Where a load failed.
    {"firmware.detail.line", "第{line}行", "第{line}行", "line {line}"},
    {"firmware.detail.end_of_file", "文件意外结束", "檔案意外結束", "the file ends early"},
    {"firmware.detail.found", "遇到字符0x{byte}", "遇到字元0x{byte}", "found character 0x{byte}"},
    {"firmware.detail.address_record", "扩展地址记录应为2个数据字节", "擴充位址記錄應為2個資料位元組",
     "an extended address record must carry 2 data bytes"},
    {"firmware.detail.address", "地址0x{address}", "位址0x{address}", "address 0x{address}"},
    {"firmware.detail.checksum", "记录校验和{found}，应为{expected}", "記錄校驗和{found}，應為{expected}",
     "record checksum {found}, should be {expected}"},
    {"firmware.detail.count", "{count}个数据字节", "{count}個資料位元組", "{count} data bytes"},
    // The addresses a family's files use, named with a wrong-address refusal.
    {"firmware.expect.first", "{chip}的文件应从地址0x{first}开始", "{chip}的檔案應從位址0x{first}開始",
     "{chip} files start at address 0x{first}"},
    {"firmware.expect.range", "{chip}的文件应从地址0x{first}开始，且全部低于0x{limit}",
     "{chip}的檔案應從位址0x{first}開始，且全部低於0x{limit}",
     "{chip} files start at address 0x{first} and stay below 0x{limit}"},
    // What a loaded file covers.
    {"firmware.summary", "{blocks}/{max}块，地址0x{low}-0x{high}，数据{data}字节，下载{sent}字节",
     "{blocks}/{max}塊，位址0x{low}-0x{high}，資料{data}位元組，下載{sent}位元組",
     "{blocks} of {max} blocks, addresses 0x{low}-0x{high}, {data} data bytes, {sent} bytes to send"},
    // Download outcomes (DownloadResult codes); another code shows an empty text.
    {"firmware.download.0", "升级成功!", "陞級成功!", "Upgrade done!"},
    {"firmware.download.1", "打开串口失败!请检查串口设置和连线。", "打開串口失敗!請檢查串口設定和連線。",
     "Cannot open the port! Check the port settings and the cable."},
    {"firmware.download.2", "升级失败，请重试!", "陞級失敗，請重試!", "The upgrade failed. Please try again!"},
    {"firmware.download.3", "目前不支持该芯片类型，请选择其他芯片类型!", "目前不支援該晶片類型，請選擇其他晶片類型!",
     "This chip type is not supported. Choose another chip type!"},
    {"firmware.download.4", "下载已取消：板子停留在引导程序中，请重新开始下载", "下載已取消：板子停留在引導程式中，請重新開始下載",
     "Download cancelled: the board stays in its boot loader; start the download again"},
    // Where a download failed, after its outcome.
    {"firmware.failure.handshake", "握手：{error}", "握手：{error}", "handshake: {error}"},
    {"firmware.failure.end", "结束包：{error}", "結束包：{error}", "closing packets: {error}"},
    // Message captions.
    {"firmware.caption.load_error", "错误", "錯誤", "ERROR"},
    {"firmware.caption.error", "错误", "錯誤", "Error"},
    {"firmware.caption.ok", "提示", "提示", "OK"},
    {"firmware.caption.notice", "提示", "提示", "Prompt"},
    // Upgrade dialog.
    {"firmware.dialog.caption", "升级", "升級",
     "Upgrade"},
    {"firmware.dialog.baud", "波特率", "波特率", "Baud rate"},
    {"firmware.dialog.chip", "芯片类型", "晶片類型", "Chip type"},
    {"firmware.dialog.path", "路径", "路徑", "Path"},
    {"firmware.dialog.time", "下载时间", "下載時間", "Time"},
    {"firmware.dialog.download", "下载", "下載", "Download"},
    {"firmware.dialog.elapsed", "{seconds} S", "{seconds} S", "{seconds} S"},
    {"firmware.dialog.filter", "固件文件(*.hex)|*.hex|所有文件(*.*)|*.*||", "韌體檔案(*.hex)|*.hex|所有檔案(*.*)|*.*||",
     "Firmware files(*.hex)|*.hex|All files(*.*)|*.*||"},
    {"firmware.dialog.empty_path", "文件路径为空，请选择HEX文件!", "檔案路徑為空，請選擇HEX檔案!",
     "The file path is empty. Please select the HEX file!"},
    {"firmware.dialog.unsupported_ic", "目前暂不支持此芯片!", "目前暫不支援此晶片!", "This chip is not supported yet!"},
    {"firmware.dialog.cancel", "取消下载", "取消下載", "Cancel"},
    {"firmware.dialog.cancelling", "正在取消…", "正在取消…", "Cancelling..."},
    {"firmware.dialog.cancelled_waiting", "下载已取消，未发送任何数据。", "下載已取消，未傳送任何資料。",
     "The download was cancelled before it started; nothing was sent."},
    {"firmware.dialog.close_during_download", "正在下载固件。要取消下载并关闭吗？板子将停留在引导程序中，直到下次下载。",
     "正在下載韌體。要取消下載並關閉嗎？板子將停留在引導程式中，直到下次下載。",
     "A firmware download is running. Cancel it and close? The board stays in its boot loader until the next download."},
    {"firmware.dialog.port_busy", "通讯端口被占用，请稍后重试.", "通訊埠被佔用，請稍後重試.",
     "The communication port is occupied. Please try again later."},
};
}  // namespace

// Returns a read-only span over the whole array. The array has static storage duration, so the
// span stays valid after the call, and its length is the number of entries written in the
// initializer.
std::span<const TextTriple> FirmwareTexts() { return kTexts; }

}  // namespace mt
