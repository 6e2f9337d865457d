// Address-book page: the contacts list, paging, find, add and delete links,
// and the three hand-off links that nothing shows.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1031, ListView, "", 2, 3, 134, 220, kNone},
    {1019, Static, "{软件拨打}", 4, 225, 42, 9, kHidden | kNotify},
    {1020, Static, "{回拨拨打}", 48, 225, 42, 9, kHidden | kNotify},
    {1021, Static, "{会议拨打}", 92, 225, 42, 9, kHidden | kNotify},
    {1013, Static, "上一页", 5, 236, 26, 9, kNotify},
    {1014, Static, "下一页", 33, 236, 25, 9, kNotify},
    {1032, Static, "查找", 64, 236, 18, 9, kNotify},
    {1030, Static, "增加", 86, 236, 18, 9, kNotify},
    {1029, Static, "删除", 108, 236, 18, 9, kNotify},
    {1001, PushButton, "", 68, 4, 54, 13, kHidden},
};

}  // namespace

const DialogTemplate kDialog157 = {
    157, "", 137, 246, "MS Shell Dlg", 8, kChild, kControls,
};

}  // namespace resources
