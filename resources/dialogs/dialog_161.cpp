// Settings: the sound card's playback and recording devices, the voice
// channel and the record folder with its three links, and save.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1008, Static, "声卡播放设备:", 13, 27, 53, 9, kNone},
    {1000, ComboList, "", 65, 25, 133, 99, kSorted},
    {1009, Static, "声卡录音设备:", 13, 47, 53, 9, kNone},
    {1001, ComboList, "", 65, 45, 133, 99, kSorted},
    {1011, Static, "线路通道选择:", 12, 65, 53, 9, kNone},
    {1003, ComboList, "", 65, 63, 133, 99, kSorted},
    {1010, Static, "录音文件目录:", 13, 85, 52, 9, kNone},
    {1002, Edit, "", 65, 82, 133, 14, kNone},
    {1015, Static, "[清空录音]", 74, 99, 39, 9, kNotify},
    {1014, Static, "[浏览录音]", 116, 99, 39, 9, kNotify},
    {1013, Static, "[更改目录]", 158, 99, 39, 9, kNotify},
    {1017, PushButton, "...", 191, 125, 13, 11, kHidden},
    {1016, PushButton, "保 存", 81, 118, 45, 15, kNone},
    {1018, PushButton, "", 0, 0, 40, 12, kNone},
};

}  // namespace

const DialogTemplate kDialog161 = {
    161, "系统设置", 208, 139, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
