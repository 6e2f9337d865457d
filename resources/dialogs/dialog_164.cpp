// Find dialog: the name to look for and the find button.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1006, Static, "称呼名称:", 13, 19, 58, 9, kNone},
    {1002, Edit, "", 11, 29, 106, 12, kNone},
    {1015, Static, "", 11, 45, 106, 9, kNone},
    {1001, PushButton, "查 找", 44, 59, 40, 14, kNone},
    // The caption mark; the dialog moves it when it opens.
    {1016, PushButton, "", 0, 0, 40, 12, kNone},
};

}  // namespace

const DialogTemplate kDialog164 = {
    164, "查 找", 128, 83, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
