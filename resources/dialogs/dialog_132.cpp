// Conference page: the member list, the member commands and the web link.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {-1, Static, "电话会议", 15, 7, 120, 10, kHidden},
    {1031, ListView, "", 2, 6, 134, 187, kNone},
    {1013, Static, "[呼叫成员]", 28, 212, 39, 10, kNotify},
    {1014, Static, "[挂断成员]", 72, 212, 40, 10, kNotify},
    {1015, Static, "禁 言", 76, 224, 19, 9, kNotify},
    {1016, Static, "等 待", 10, 224, 19, 10, kNotify},
    {1017, Static, "发 言", 108, 224, 19, 9, kNotify},
    {1019, Static, "恢 复", 43, 224, 19, 9, kNotify},
    {1018, Static, "全禁言", 7, 236, 26, 10, kNotify},
    {1020, Static, "全发言", 40, 236, 26, 10, kNotify},
    {1021, Static, "全等待", 73, 236, 25, 10, kNotify},
    {1022, Static, "全恢复", 106, 236, 26, 10, kNotify},
    {1012, Static, "访问网站WEB方式全功能电话会议", 8, 197, 128, 9, kNotify},
};

}  // namespace

const DialogTemplate kDialog132 = {
    132, "", 137, 249, "MS Shell Dlg", 8, kChild, kControls,
};

}  // namespace resources
