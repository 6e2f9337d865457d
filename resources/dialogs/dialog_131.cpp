// Callback page: the subscriber's own number and the other party's number,
// each with its leg's status and duration, the start and hang-up buttons.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1016, PushButton, "", 63, 4, 54, 14, kNone},
    {1006, Static, "您的电话号码:", 13, 27, 55, 10, kNone},
    {1013, Static, "绑定手机", 92, 27, 35, 9, kNotify},
    {1000, ComboBox, "", 12, 39, 113, 98, kNone},
    {1008, Static, "", 15, 54, 53, 10, kNone},
    {1009, Static, "", 91, 55, 36, 9, kNone},
    {1007, Static, "对方电话号码:", 13, 73, 55, 9, kNone},
    {1014, Static, "清空记录", 92, 74, 34, 9, kNotify},
    {1001, ComboBox, "", 12, 85, 113, 140, kNone},
    {1010, Static, "", 15, 100, 53, 10, kNone},
    {1011, Static, "", 92, 101, 36, 9, kNone},
    {1015, Static, "", 8, 113, 117, 9, kNone},
    {1002, PushButton, "", 39, 127, 50, 15, kNone},
    // Takes the start button's place while a callback runs.
    {1003, PushButton, "", 39, 126, 50, 15, kHidden},
    {1012, Static, "如何在手机上使用Kivola电话？", 17, 157, 110, 9, kNotify},
    {1017, Static, "[通讯录]", 0, 1, 31, 9, kHidden | kNotify},
};

}  // namespace

const DialogTemplate kDialog131 = {
    131, "", 137, 254, "MS Shell Dlg", 8, kChild, kControls,
};

}  // namespace resources
