// Conference add-member pop-up: the member's number and the call button.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1006, Static, "会议成员号码:", 14, 19, 58, 9, kNone},
    {1000, ComboBox, "", 12, 31, 109, 100, kNone},
    {1015, Static, "", 7, 49, 116, 9, kNone},
    {1002, PushButton, "", 39, 62, 50, 15, kNone},
    // The caption mark; the pop-up moves it when it opens.
    {1016, PushButton, "", 0, 0, 40, 12, kNone},
    {1017, Static, "[通讯录]", 91, 19, 31, 9, kHidden | kNotify},
};

}  // namespace

const DialogTemplate kDialog160 = {
    160, "呼叫会议成员", 129, 84, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
