// SMS page: recipient box, text, send button and message line.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

// The 90-unit multi-line text box ends at y 155, leaving the message line at 160 and the send
// button from 174 to 187.
constexpr ControlSpec kControls[] = {
    {1001, PushButton, "", 63, 4, 54, 14, kNone},
    {1006, Static, "手机号码:", 13, 22, 50, 9, kNone},
    {1004, ComboBox, "", 12, 33, 112, 14, kNone},
    {1007, Static, "短信内容:", 13, 54, 50, 9, kNone},
    {1003, Edit, "", 12, 65, 112, 90, kMultiLine},
    {1015, Static, "", 11, 160, 112, 9, kNone},
    {1016, PushButton, "立即发送", 47, 174, 42, 13, kNone},
};

}  // namespace

// The same 137 by 246 child frame as pages 134, 135 and 157.
const DialogTemplate kDialog133 = {
    133, "", 137, 246, "MS Shell Dlg", 8, kChild, kControls,
};

}  // namespace resources
