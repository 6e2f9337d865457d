// Call-record list page: the records, paging, playing a recording, clearing
// the records, and the hidden web bill link and buttons.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1031, ListView, "", 2, 3, 134, 233, kNone},
    {1013, Static, "上一页", 5, 236, 26, 9, kNotify},
    {1014, Static, "下一页", 33, 236, 25, 9, kNotify},
    {1020, Static, "收听录音", 63, 236, 36, 9, kNotify},
    {1015, Static, "清空记录", 99, 236, 33, 9, kNotify},
    {1019, Static, "[话单]", 112, 225, 23, 9, kHidden | kNotify},
    {1001, PushButton, "", 68, 4, 54, 13, kHidden},
    // Buttons the page never shows nor handles.
    {1016, PushButton, "上一页", 5, 222, 30, 12, kHidden},
    {1017, PushButton, "下一页", 37, 222, 30, 12, kHidden},
    {1018, PushButton, "清 空", 69, 222, 30, 12, kHidden},
};

}  // namespace

const DialogTemplate kDialog134 = {
    134, "", 137, 246, "MS Shell Dlg", 8, kChild, kControls,
};

}  // namespace resources
