// Login window.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

// Entries read id, kind, text, x, y, width, height, flags; the button 1001 and the hidden
// animation 1025 share one rectangle (22, 190, 101 by 18), so only one of them is meant to be
// visible there.
constexpr ControlSpec kControls[] = {
    {1001, PushButton, "", 22, 190, 101, 18, kNone},
    {1000, ComboBox, "", 22, 128, 101, 14, kSorted},
    {1002, Edit, "", 22, 150, 101, 14, kPassword},
    {1004, CheckBox, "保存账号", 22, 170, 50, 11, kNone},
    {1005, CheckBox, "保存密码", 80, 170, 50, 11, kNone},
    {1006, Static, "删除信息", 22, 232, 40, 10, kNotify},
    {1007, Static, "找回密码", 88, 232, 40, 10, kNotify},
    {1008, Static, "免费注册用户", 10, 282, 60, 10, kNotify},
    {1009, Static, "访问官方网站", 80, 282, 60, 10, kNotify},
    {1025, Animation, "", 22, 190, 101, 18, kHidden},
    {1010, Static, "", 8, 214, 129, 12, kNone},
    {1016, PushButton, "", 100, 2, 40, 12, kHidden},
};

}  // namespace

// A top-level pop-up application window 145 by 299 units in 9-point MS Shell Dlg, unlike the child
// pages, which carry no caption.
const DialogTemplate kDialog102 = {
    102, "KIVOLA2012电脑版", 145, 299, "MS Shell Dlg", 9, kPopup | kSysMenu | kAppWindow, kControls,
};

}  // namespace resources
