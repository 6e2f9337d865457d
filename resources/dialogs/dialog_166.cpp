// Account information: nine labels of the account's details and five links
// to the service's account pages.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    // The caption mark; the dialog moves it when it opens.
    {1001, PushButton, "", 122, 2, 40, 12, kNone},
    {1033, Static, "", 67, 15, 138, 9, kNone},
    {1034, Static, "", 67, 27, 138, 9, kNone},
    {1035, Static, "", 67, 39, 138, 9, kNone},
    {1036, Static, "", 67, 51, 138, 9, kNone},
    {1037, Static, "", 67, 63, 138, 9, kNone},
    {1038, Static, "", 67, 75, 138, 9, kNone},
    {1039, Static, "", 67, 88, 138, 9, kNone},
    {1040, Static, "", 67, 100, 138, 9, kNone},
    {1041, Static, "", 67, 112, 138, 9, kNone},
    {1010, Static, "[在线充值]", 15, 61, 39, 10, kNotify},
    {1006, Static, "[修改密码]", 15, 74, 39, 10, kNotify},
    {1007, Static, "[安全保护]", 15, 87, 39, 10, kNotify},
    {1008, Static, "[充值记录]", 15, 100, 39, 10, kNotify},
    {1009, Static, "[通话记录]", 15, 113, 39, 10, kNotify},
};

}  // namespace

const DialogTemplate kDialog166 = {
    166, "账户基本信息", 207, 125, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
