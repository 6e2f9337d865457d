// Top-up page: card number and password, check and charge buttons, status
// line and the link to the online top-up page.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1006, Static, "充值卡号码: (KIVOLA充值卡)", 13, 18, 110, 9, kNone},
    {1002, Edit, "", 12, 29, 112, 13, kNumber},
    {1007, Static, "充值卡密码:", 13, 46, 50, 9, kNone},
    {1003, Edit, "", 12, 57, 112, 13, kPassword},
    {1008, Static, "", 11, 76, 112, 9, kNone},
    {1001, PushButton, "检 测", 31, 90, 34, 13, kNone},
    {1004, PushButton, "充 值", 70, 90, 34, 13, kNone},
    {1012, Static, "访问网站进行在线充值购买?", 17, 127, 108, 9, kNotify},
    {1016, PushButton, "", 63, 4, 54, 14, kNone},
};

}  // namespace

const DialogTemplate kDialog135 = {
    135, "", 137, 246, "MS Shell Dlg", 8, kChild, kControls,
};

}  // namespace resources
