// Mobile binding: the number to bind (empty to remove the binding), a
// message line and the confirm button.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    // The caption mark; the dialog moves it when it opens.
    {1016, PushButton, "", 0, 0, 40, 12, kNone},
    {1006, Static, "手机号码:", 13, 19, 58, 9, kNone},
    {1002, Edit, "", 11, 29, 109, 12, kNumber},
    {1015, Static, "", 14, 46, 104, 9, kNone},
    {1001, PushButton, "确 定", 46, 59, 40, 14, kNone},
};

}  // namespace

const DialogTemplate kDialog168 = {
    168, "绑定手机", 129, 84, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
