/*
 * Supplies the texts for connection problems: why an existing port is not offered, why a port text
 * names no port, why a board transaction failed, cancelled jobs, and the user's standing in the
 * serial ports' group. Each TextTriple gives a key, then simplified Chinese, traditional Chinese
 * and English texts. comm.error.at_register and comm.error.at_block put an {error} next to a
 * register or block number. Filled with register=40 and error="the reply's checksum is wrong", the
 * English reads "register 40: the reply's checksum is wrong". The 3 s in port.timed_out and the
 * range 1 to 65535 in port.text.tcp_bad_port are fixed words in all three columns, not
 * placeholders.
 */
#include "core/text/catalogue.h"

namespace mt {
namespace {
// Reasons a port that exists is not offered. These are the tool's own, for
// Linux users; the wording follows the style of the board tools' messages.
constexpr TextTriple kTexts[] = {
    {"port.no_permission", "无权限打开串口,请把当前用户加入设备所属的组:",
     "無權限打開串口,請把目前使用者加入設備所屬的群組:",
     "no permission to open the port; add your user to the group that owns it:"},
    {"port.busy", "串口被其他程序占用，请关闭该程序后重试", "串口被其他程式佔用，請關閉該程式後重試",
     "the port is in use by another program; close that program and try again"},
    {"port.not_found", "串口不存在", "串口不存在", "no such port"},
    {"port.cannot_open", "串口无法打开", "串口無法打開", "the port cannot be opened"},
    {"port.in_use_here", "本工具正在使用该端口(轮询或其他操作)，请待其结束后再试",
     "本工具正在使用該埠(輪詢或其他操作)，請待其結束後再試",
     "in use by this tool's polling or another of its jobs; try again when it ends"},
    // A serial-to-Ethernet converter (tcp://host:port) that does not answer.
    {"port.host_not_found", "找不到该主机名，请检查转换器的地址", "找不到該主機名稱，請檢查轉換器的位址",
     "the host name is not known; check the converter's address"},
    {"port.refused", "转换器拒绝连接：端口号错误，或已有其他程序连接该转换器",
     "轉換器拒絕連線：埠號錯誤，或已有其他程式連線該轉換器",
     "the converter refused the connection: wrong port number, or another program is connected to it"},
    {"port.timed_out", "转换器在3秒内无应答，请检查其地址、电源和网络",
     "轉換器在3秒內無回應，請檢查其位址、電源和網路",
     "no answer from the converter within 3 s; check its address, power and network"},
    {"port.dropped", "转换器关闭了连接，请检查转换器和网络后重试", "轉換器關閉了連線，請檢查轉換器和網路後重試",
     "the converter closed the connection; check the converter and the network, then try again"},
    {"port.no_sim", "本程序中没有运行模拟设备，请使用 --demo", "本程式中沒有執行模擬設備，請使用 --demo",
     "no simulated board runs in this program; use --demo"},
    {"port.bad_text", "端口名称无效", "埠名稱無效", "the port text names no port"},
    // The port-settings dialog's test of the chosen port.
    {"link.testing", "正在测试端口…", "正在測試埠…", "Testing the port..."},
    {"link.test_failed", "{port}：{reason}。再按一次确定将保留这些设置，或选择其他端口。",
     "{port}：{reason}。再按一次確定將保留這些設定，或選擇其他埠。",
     "{port}: {reason}. Press OK again to keep these settings, or choose another port."},
    // Port texts that name no line: the settings dialog and bmsctl --port say why.
    {"port.text.empty", "未指定端口", "未指定埠", "no port given"},
    {"port.text.tcp_no_host", "“{text}”中没有主机：请写 tcp://主机:端口，例如 tcp://192.168.1.50:4001",
     "「{text}」中沒有主機：請寫 tcp://主機:埠，例如 tcp://192.168.1.50:4001",
     "\"{text}\" names no host: write tcp://host:port, for example tcp://192.168.1.50:4001"},
    {"port.text.tcp_no_port", "“{text}”中没有TCP端口号：请写 tcp://主机:端口，例如 tcp://192.168.1.50:4001",
     "「{text}」中沒有TCP埠號：請寫 tcp://主機:埠，例如 tcp://192.168.1.50:4001",
     "\"{text}\" names no TCP port: write tcp://host:port, for example tcp://192.168.1.50:4001"},
    {"port.text.tcp_bad_port", "“{text}”：TCP端口号应为1到65535之间的数字",
     "「{text}」：TCP埠號應為1到65535之間的數字",
     "\"{text}\": the TCP port must be a number from 1 to 65535"},
    {"port.text.tcp_bad_host", "“{text}”不是有效的网络地址：请写 tcp://主机:端口，IPv6地址加方括号，如 tcp://[::1]:4001",
     "「{text}」不是有效的網路位址：請寫 tcp://主機:埠，IPv6位址加方括號，如 tcp://[::1]:4001",
     "\"{text}\" is not a network address: write tcp://host:port, an IPv6 address in brackets, as tcp://[::1]:4001"},
    {"port.text.unknown_scheme", "“{text}”不是本工具支持的端口：请填写串口设备(/dev/ttyUSB0)、tcp://主机:端口 或 sim:",
     "「{text}」不是本工具支援的埠：請填寫串口設備(/dev/ttyUSB0)、tcp://主機:埠 或 sim:",
     "\"{text}\" is not a kind of port this tool knows: give a serial device (/dev/ttyUSB0), tcp://host:port or sim:"},
    // Why a transaction failed, named in messages after the job's own text.
    {"comm.error.none", "无错误", "無錯誤", "no error"},
    {"comm.error.no_reply", "设备未在规定时间内应答", "設備未在規定時間內應答", "the board did not answer in time"},
    {"comm.error.checksum", "应答校验和错误", "應答校驗和錯誤", "the reply's checksum is wrong"},
    {"comm.error.error_status", "设备返回错误状态", "設備返回錯誤狀態", "the board answered with its error status"},
    {"comm.error.length", "应答声明的数据长度超出上限", "應答宣告的資料長度超出上限",
     "the reply declares more data than a reply may carry"},
    {"comm.error.write_failed", "请求未能发出", "請求未能發出", "the request could not be sent"},
    {"comm.error.cancelled", "已取消", "已取消", "cancelled"},
    {"comm.error.line_gone", "串口已断开(适配器被拔出？)，请检查适配器和电缆",
     "串口已斷開(轉接器被拔出？)，請檢查轉接器和電纜",
     "the serial line went away (adapter unplugged?); check the adapter and its cable"},
    {"comm.error.connection_dropped", "转换器关闭了网络连接，请检查转换器和网络",
     "轉換器關閉了網路連線，請檢查轉換器和網路",
     "the converter closed the network connection; check the converter and the network"},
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

// Returns the table as a span over static storage, sized by the initializer, so the view stays
// valid for the whole program and grows with the array. port.no_permission ends in a colon in each
// column, so any text printed after it reads as its continuation.
std::span<const TextTriple> CommTexts() { return kTexts; }

}  // namespace mt
