#include "core/text/catalogue.h"

namespace mt {
namespace {
// Reasons a port that exists is not offered. These are the tool's own, for
// Linux users; the wording follows the style of the board tools' messages.
constexpr TextTriple kTexts[] = {
    {"port.no_permission", "无权限打开串口,请把当前用户加入设备所属的组:",
     "無權限打開串口,請把目前使用者加入設備所屬的群組:",
     "no permission to open the port; add your user to the group that owns it:"},
    {"port.busy", "串口被其他程序占用", "串口被其他程式佔用", "busy: held by another program"},
    {"port.not_found", "串口不存在", "串口不存在", "no such port"},
    {"port.cannot_open", "串口无法打开", "串口無法打開", "the port cannot be opened"},
    // Why a transaction failed, named in messages after the job's own text.
    {"comm.error.none", "无错误", "無錯誤", "no error"},
    {"comm.error.no_reply", "设备未在规定时间内应答", "設備未在規定時間內應答", "the board did not answer in time"},
    {"comm.error.checksum", "应答校验和错误", "應答校驗和錯誤", "the reply's checksum is wrong"},
    {"comm.error.error_status", "设备返回错误状态", "設備返回錯誤狀態", "the board answered with its error status"},
    {"comm.error.length", "应答声明的数据长度超出上限", "應答宣告的資料長度超出上限",
     "the reply declares more data than a reply may carry"},
    {"comm.error.write_failed", "请求未能发出", "請求未能發出", "the request could not be sent"},
    {"comm.error.cancelled", "已取消", "已取消", "cancelled"},
    {"comm.error.at_register", "寄存器{register}：{error}", "暫存器{register}：{error}", "register {register}: {error}"},
    {"comm.error.at_block", "第{block}块：{error}", "第{block}塊：{error}", "block {block}: {error}"},
    // A job stopped at the technician's request.
    {"job.cancelled", "操作已取消。", "操作已取消。", "Cancelled."},
    {"job.cancelled_setting", "操作已取消：未保存任何数据，设备未停留在设置模式。",
     "操作已取消：未儲存任何資料，設備未停留在設定模式。",
     "Cancelled: nothing was stored and the board is not left in its setting mode."},
    // The serial ports' group and the user's standing in it (bmsctl ports).
    {"ports.group.member", "串口属于 {group} 组；当前用户是该组成员。", "串口屬於 {group} 群組；目前使用者是該群組成員。",
     "serial ports belong to group {group}; you are a member."},
    {"ports.group.not_member",
     "串口属于 {group} 组；当前用户不是该组成员，因此无法打开串口。请运行 sudo usermod -aG {group} $USER，然后注销并重新登录。",
     "串口屬於 {group} 群組；目前使用者不是該群組成員，因此無法打開串口。請執行 sudo usermod -aG {group} $USER，然後登出並重新登入。",
     "serial ports belong to group {group}; you are not a member, so they do not open for you: run sudo usermod -aG "
     "{group} $USER, then log out and back in."},
    {"ports.group.not_yet_active", "串口属于 {group} 组；你已被加入该组，但本次登录早于加入：请注销并重新登录后生效。",
     "串口屬於 {group} 群組；你已被加入該群組，但本次登入早於加入：請登出並重新登入後生效。",
     "serial ports belong to group {group}; you were added to it after this login began: log out and back in for it "
     "to take effect."},
    {"ports.group.root", "串口属于 {group} 组；当前以 root 身份运行，无需加入该组即可打开串口。",
     "串口屬於 {group} 群組；目前以 root 身分執行，無需加入該群組即可打開串口。",
     "serial ports belong to group {group}; you run as root, which opens them without the group."},
};
}  // namespace

std::span<const TextTriple> CommTexts() { return kTexts; }

}  // namespace mt
