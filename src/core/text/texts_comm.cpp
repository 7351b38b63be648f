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
};
}  // namespace

std::span<const TextTriple> CommTexts() { return kTexts; }

}  // namespace mt
