// Main window: the left bar, the page frame, the account labels and the advert line.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

// The seven radio buttons form one group from 1008, the first with kGroup, in list order rather
// than id order (1019 and 1017 sit between 1011 and 1012); they stack every 24 units, from y 47 to
// 191.
constexpr ControlSpec kControls[] = {
    {1001, PushButton, "", 4, 3, 37, 31, kNone},
    {1016, PushButton, "", 113, 8, 31, 11, kNone},
    {1008, RadioButton, "", 6, 47, 17, 24, kGroup},
    {1009, RadioButton, "", 6, 71, 17, 24, kNone},
    {1010, RadioButton, "", 6, 95, 17, 24, kNone},
    {1011, RadioButton, "", 6, 119, 17, 24, kNone},
    {1019, RadioButton, "", 6, 143, 17, 24, kNone},
    {1017, RadioButton, "", 6, 167, 17, 24, kNone},
    {1012, RadioButton, "", 6, 191, 17, 24, kNone},
    {1013, Static, "", 46, 11, 67, 8, kNone},
    {1014, Static, "", 46, 23, 59, 8, kNone},
    {1015, Static, "", 113, 23, 29, 8, kNone},
    {1036, Static, "", 24, 260, 64, 8, kNone},
    {1018, Static, "", 27, 263, 115, 8, kNotify},
    {1035, PushButton, "", 117, 0, 12, 11, kNone},
    {1020, PushButton, "", 0, 0, 34, 11, kHidden},
};

}  // namespace

// Top-level like the login window and as wide, 145 units, but 279 tall and in Microsoft Sans
// Serif.
const DialogTemplate kDialog129 = {
    129, "KIVOLA多功能网络电话", 145, 279, "Microsoft Sans Serif", 9,
    kPopup | kSysMenu | kAppWindow, kControls,
};

}  // namespace resources
