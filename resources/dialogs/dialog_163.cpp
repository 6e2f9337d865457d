// Add-contact dialog: the new contact's name and number, a confirm button
// and a message line.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1006, Static, "称呼名称:", 13, 17, 58, 9, kNone},
    {1002, Edit, "", 11, 27, 106, 12, kNone},
    {1007, Static, "电话号码:", 13, 44, 58, 9, kNone},
    {1003, Edit, "", 11, 54, 106, 12, kNumber},
    {1015, Static, "", 11, 70, 106, 9, kNone},
    {1001, PushButton, "确 认", 44, 84, 40, 14, kNone},
    // The caption mark; the dialog moves it when it opens.
    {1016, PushButton, "", 0, 0, 40, 12, kNone},
};

}  // namespace

const DialogTemplate kDialog163 = {
    163, "增加联系人", 128, 105, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
